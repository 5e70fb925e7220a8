/*
 * The Cortex-M3 core's own registers and the functions firmware reaches them
 * with: NVIC, System Control Block, SysTick, ITM, DWT, debug control, the
 * special registers and the instructions that have no C form. Offsets and
 * bit positions follow the ARMv7-M architecture manual and the Cortex-M3
 * reference; the names are those portable Cortex-M code is written with, so
 * such code compiles unchanged.
 *
 * The device header includes this one after it has defined IRQn_Type and
 * __CM3_REV, __MPU_PRESENT, __NVIC_PRIO_BITS and __Vendor_SysTickConfig.
 */
#ifndef CORTEX_M3_H
#define CORTEX_M3_H

#include <stddef.h>
#include <stdint.h>

#if !defined(__NVIC_PRIO_BITS) || !defined(__CM3_REV) || !defined(__MPU_PRESENT)
#error "The device header defines __NVIC_PRIO_BITS, __CM3_REV and __MPU_PRESENT before including cortex_m3.h."
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define __CORTEX_M 3U

/* ---- Access qualifiers and compiler words --------------------------------- */
#define __I volatile const /* read only */
#define __O volatile       /* write only */
#define __IO volatile      /* read and write */
#define __IM volatile const
#define __OM volatile
#define __IOM volatile

#define __ASM __asm
#define __INLINE inline
#define __STATIC_INLINE static inline
#define __STATIC_FORCEINLINE __attribute__((always_inline)) static inline
#define __NO_RETURN __attribute__((__noreturn__))
#define __USED __attribute__((used))
#define __WEAK __attribute__((weak))
#define __PACKED __attribute__((packed, aligned(1)))
#define __ALIGNED(x) __attribute__((aligned(x)))

/* A register's offset in its block, checked where the block is declared. */
#ifdef __cplusplus
#define REGISTER_AT(type, member, offset) static_assert(offsetof(type, member) == (offset), #type "." #member)
#else
#define REGISTER_AT(type, member, offset) _Static_assert(offsetof(type, member) == (offset), #type "." #member)
#endif

/* ---- Memory map of the core's private peripheral bus ---------------------- */
#define SCS_BASE ((uint32_t)0xE000E000)
#define ITM_BASE ((uint32_t)0xE0000000)
#define DWT_BASE ((uint32_t)0xE0001000)
#define TPI_BASE ((uint32_t)0xE0040000)
#define CoreDebug_BASE ((uint32_t)0xE000EDF0)
#define SysTick_BASE (SCS_BASE + 0x0010UL)
#define NVIC_BASE (SCS_BASE + 0x0100UL)
#define SCB_BASE (SCS_BASE + 0x0D00UL)
#define MPU_BASE (SCS_BASE + 0x0D90UL)

/* ---- Nested vectored interrupt controller (0xE000E100) -------------------- */
typedef struct {
  __IOM uint32_t ISER[8U]; /* 0x000 set-enable, a bit an interrupt */
  uint32_t RESERVED0[24U];
  __IOM uint32_t ICER[8U]; /* 0x080 clear-enable */
  uint32_t RESERVED1[24U];
  __IOM uint32_t ISPR[8U]; /* 0x100 set-pending */
  uint32_t RESERVED2[24U];
  __IOM uint32_t ICPR[8U]; /* 0x180 clear-pending */
  uint32_t RESERVED3[24U];
  __IOM uint32_t IABR[8U]; /* 0x200 active */
  uint32_t RESERVED4[56U];
  __IOM uint8_t IP[240U]; /* 0x300 priority, a byte an interrupt, IPR[7:8-__NVIC_PRIO_BITS] implemented */
  uint32_t RESERVED5[644U];
  __OM uint32_t STIR; /* 0xE00 software trigger */
} NVIC_Type;
REGISTER_AT(NVIC_Type, ICER, 0x080);
REGISTER_AT(NVIC_Type, ISPR, 0x100);
REGISTER_AT(NVIC_Type, ICPR, 0x180);
REGISTER_AT(NVIC_Type, IABR, 0x200);
REGISTER_AT(NVIC_Type, IP, 0x300);
REGISTER_AT(NVIC_Type, STIR, 0xE00);

#define NVIC_STIR_INTID_Pos 0U /* STIR[8:0]: INTID */
#define NVIC_STIR_INTID_Msk (0x1FFUL << NVIC_STIR_INTID_Pos)

/* ---- System control block (0xE000ED00) ------------------------------------ */
typedef struct {
  __IM uint32_t CPUID;    /* 0x00 */
  __IOM uint32_t ICSR;    /* 0x04 interrupt control and state */
  __IOM uint32_t VTOR;    /* 0x08 vector table offset */
  __IOM uint32_t AIRCR;   /* 0x0C application interrupt and reset control */
  __IOM uint32_t SCR;     /* 0x10 system control */
  __IOM uint32_t CCR;     /* 0x14 configuration and control */
  __IOM uint8_t SHP[12U]; /* 0x18 SHPR1-SHPR3: priorities of exceptions 4 to 15, a byte each */
  __IOM uint32_t SHCSR;   /* 0x24 system handler control and state */
  __IOM uint32_t CFSR;    /* 0x28 configurable fault status: MMFSR, BFSR, UFSR */
  __IOM uint32_t HFSR;    /* 0x2C hard fault status */
  __IOM uint32_t DFSR;    /* 0x30 debug fault status */
  __IOM uint32_t MMFAR;   /* 0x34 memory manage fault address */
  __IOM uint32_t BFAR;    /* 0x38 bus fault address */
  __IOM uint32_t AFSR;    /* 0x3C auxiliary fault status */
  __IM uint32_t PFR[2U];  /* 0x40 ID_PFR0, ID_PFR1 */
  __IM uint32_t DFR;      /* 0x48 ID_DFR0 */
  __IM uint32_t ADR;      /* 0x4C ID_AFR0 */
  __IM uint32_t MMFR[4U]; /* 0x50 ID_MMFR0-3 */
  __IM uint32_t ISAR[5U]; /* 0x60 ID_ISAR0-4 */
  uint32_t RESERVED0[5U];
  __IOM uint32_t CPACR; /* 0x88 coprocessor access control */
} SCB_Type;
REGISTER_AT(SCB_Type, ICSR, 0x04);
REGISTER_AT(SCB_Type, AIRCR, 0x0C);
REGISTER_AT(SCB_Type, SHP, 0x18);
REGISTER_AT(SCB_Type, SHCSR, 0x24);
REGISTER_AT(SCB_Type, CFSR, 0x28);
REGISTER_AT(SCB_Type, BFAR, 0x38);
REGISTER_AT(SCB_Type, PFR, 0x40);
REGISTER_AT(SCB_Type, MMFR, 0x50);
REGISTER_AT(SCB_Type, ISAR, 0x60);
REGISTER_AT(SCB_Type, CPACR, 0x88);

#define SCB_CPUID_IMPLEMENTER_Pos 24U /* CPUID[31:24]: Implementer */
#define SCB_CPUID_IMPLEMENTER_Msk (0xFFUL << SCB_CPUID_IMPLEMENTER_Pos)
#define SCB_CPUID_VARIANT_Pos 20U /* CPUID[23:20]: Variant */
#define SCB_CPUID_VARIANT_Msk (0xFUL << SCB_CPUID_VARIANT_Pos)
#define SCB_CPUID_ARCHITECTURE_Pos 16U /* CPUID[19:16]: Architecture */
#define SCB_CPUID_ARCHITECTURE_Msk (0xFUL << SCB_CPUID_ARCHITECTURE_Pos)
#define SCB_CPUID_PARTNO_Pos 4U /* CPUID[15:4]: PartNo */
#define SCB_CPUID_PARTNO_Msk (0xFFFUL << SCB_CPUID_PARTNO_Pos)
#define SCB_CPUID_REVISION_Pos 0U /* CPUID[3:0]: Revision */
#define SCB_CPUID_REVISION_Msk (0xFUL << SCB_CPUID_REVISION_Pos)

#define SCB_ICSR_NMIPENDSET_Pos 31U /* ICSR[31]: NMIPENDSET */
#define SCB_ICSR_NMIPENDSET_Msk (1UL << SCB_ICSR_NMIPENDSET_Pos)
#define SCB_ICSR_PENDSVSET_Pos 28U /* ICSR[28]: PENDSVSET */
#define SCB_ICSR_PENDSVSET_Msk (1UL << SCB_ICSR_PENDSVSET_Pos)
#define SCB_ICSR_PENDSVCLR_Pos 27U /* ICSR[27]: PENDSVCLR */
#define SCB_ICSR_PENDSVCLR_Msk (1UL << SCB_ICSR_PENDSVCLR_Pos)
#define SCB_ICSR_PENDSTSET_Pos 26U /* ICSR[26]: PENDSTSET */
#define SCB_ICSR_PENDSTSET_Msk (1UL << SCB_ICSR_PENDSTSET_Pos)
#define SCB_ICSR_PENDSTCLR_Pos 25U /* ICSR[25]: PENDSTCLR */
#define SCB_ICSR_PENDSTCLR_Msk (1UL << SCB_ICSR_PENDSTCLR_Pos)
#define SCB_ICSR_ISRPREEMPT_Pos 23U /* ICSR[23]: ISRPREEMPT */
#define SCB_ICSR_ISRPREEMPT_Msk (1UL << SCB_ICSR_ISRPREEMPT_Pos)
#define SCB_ICSR_ISRPENDING_Pos 22U /* ICSR[22]: ISRPENDING */
#define SCB_ICSR_ISRPENDING_Msk (1UL << SCB_ICSR_ISRPENDING_Pos)
#define SCB_ICSR_VECTPENDING_Pos 12U /* ICSR[20:12]: VECTPENDING */
#define SCB_ICSR_VECTPENDING_Msk (0x1FFUL << SCB_ICSR_VECTPENDING_Pos)
#define SCB_ICSR_RETTOBASE_Pos 11U /* ICSR[11]: RETTOBASE */
#define SCB_ICSR_RETTOBASE_Msk (1UL << SCB_ICSR_RETTOBASE_Pos)
#define SCB_ICSR_VECTACTIVE_Pos 0U /* ICSR[8:0]: VECTACTIVE */
#define SCB_ICSR_VECTACTIVE_Msk (0x1FFUL << SCB_ICSR_VECTACTIVE_Pos)

#define SCB_VTOR_TBLOFF_Pos 7U /* VTOR[29:7]: TBLOFF */
#define SCB_VTOR_TBLOFF_Msk (0x7FFFFFUL << SCB_VTOR_TBLOFF_Pos)

#define SCB_AIRCR_VECTKEY_Pos 16U /* AIRCR[31:16]: VECTKEY, 0x05FA on writes */
#define SCB_AIRCR_VECTKEY_Msk (0xFFFFUL << SCB_AIRCR_VECTKEY_Pos)
#define SCB_AIRCR_VECTKEYSTAT_Pos 16U /* AIRCR[31:16]: VECTKEYSTAT, 0xFA05 on reads */
#define SCB_AIRCR_VECTKEYSTAT_Msk (0xFFFFUL << SCB_AIRCR_VECTKEYSTAT_Pos)
#define SCB_AIRCR_ENDIANESS_Pos 15U /* AIRCR[15]: ENDIANNESS */
#define SCB_AIRCR_ENDIANESS_Msk (1UL << SCB_AIRCR_ENDIANESS_Pos)
#define SCB_AIRCR_PRIGROUP_Pos 8U /* AIRCR[10:8]: PRIGROUP */
#define SCB_AIRCR_PRIGROUP_Msk (7UL << SCB_AIRCR_PRIGROUP_Pos)
#define SCB_AIRCR_SYSRESETREQ_Pos 2U /* AIRCR[2]: SYSRESETREQ */
#define SCB_AIRCR_SYSRESETREQ_Msk (1UL << SCB_AIRCR_SYSRESETREQ_Pos)
#define SCB_AIRCR_VECTCLRACTIVE_Pos 1U /* AIRCR[1]: VECTCLRACTIVE */
#define SCB_AIRCR_VECTCLRACTIVE_Msk (1UL << SCB_AIRCR_VECTCLRACTIVE_Pos)
#define SCB_AIRCR_VECTRESET_Pos 0U /* AIRCR[0]: VECTRESET */
#define SCB_AIRCR_VECTRESET_Msk (1UL << SCB_AIRCR_VECTRESET_Pos)

#define SCB_SCR_SEVONPEND_Pos 4U /* SCR[4]: SEVONPEND */
#define SCB_SCR_SEVONPEND_Msk (1UL << SCB_SCR_SEVONPEND_Pos)
#define SCB_SCR_SLEEPDEEP_Pos 2U /* SCR[2]: SLEEPDEEP */
#define SCB_SCR_SLEEPDEEP_Msk (1UL << SCB_SCR_SLEEPDEEP_Pos)
#define SCB_SCR_SLEEPONEXIT_Pos 1U /* SCR[1]: SLEEPONEXIT */
#define SCB_SCR_SLEEPONEXIT_Msk (1UL << SCB_SCR_SLEEPONEXIT_Pos)

#define SCB_CCR_STKALIGN_Pos 9U /* CCR[9]: STKALIGN */
#define SCB_CCR_STKALIGN_Msk (1UL << SCB_CCR_STKALIGN_Pos)
#define SCB_CCR_BFHFNMIGN_Pos 8U /* CCR[8]: BFHFNMIGN */
#define SCB_CCR_BFHFNMIGN_Msk (1UL << SCB_CCR_BFHFNMIGN_Pos)
#define SCB_CCR_DIV_0_TRP_Pos 4U /* CCR[4]: DIV_0_TRP */
#define SCB_CCR_DIV_0_TRP_Msk (1UL << SCB_CCR_DIV_0_TRP_Pos)
#define SCB_CCR_UNALIGN_TRP_Pos 3U /* CCR[3]: UNALIGN_TRP */
#define SCB_CCR_UNALIGN_TRP_Msk (1UL << SCB_CCR_UNALIGN_TRP_Pos)
#define SCB_CCR_USERSETMPEND_Pos 1U /* CCR[1]: USERSETMPEND */
#define SCB_CCR_USERSETMPEND_Msk (1UL << SCB_CCR_USERSETMPEND_Pos)
#define SCB_CCR_NONBASETHRDENA_Pos 0U /* CCR[0]: NONBASETHRDENA */
#define SCB_CCR_NONBASETHRDENA_Msk (1UL << SCB_CCR_NONBASETHRDENA_Pos)

#define SCB_SHCSR_USGFAULTENA_Pos 18U /* SHCSR[18]: USGFAULTENA */
#define SCB_SHCSR_USGFAULTENA_Msk (1UL << SCB_SHCSR_USGFAULTENA_Pos)
#define SCB_SHCSR_BUSFAULTENA_Pos 17U /* SHCSR[17]: BUSFAULTENA */
#define SCB_SHCSR_BUSFAULTENA_Msk (1UL << SCB_SHCSR_BUSFAULTENA_Pos)
#define SCB_SHCSR_MEMFAULTENA_Pos 16U /* SHCSR[16]: MEMFAULTENA */
#define SCB_SHCSR_MEMFAULTENA_Msk (1UL << SCB_SHCSR_MEMFAULTENA_Pos)
#define SCB_SHCSR_SVCALLPENDED_Pos 15U /* SHCSR[15]: SVCALLPENDED */
#define SCB_SHCSR_SVCALLPENDED_Msk (1UL << SCB_SHCSR_SVCALLPENDED_Pos)
#define SCB_SHCSR_BUSFAULTPENDED_Pos 14U /* SHCSR[14]: BUSFAULTPENDED */
#define SCB_SHCSR_BUSFAULTPENDED_Msk (1UL << SCB_SHCSR_BUSFAULTPENDED_Pos)
#define SCB_SHCSR_MEMFAULTPENDED_Pos 13U /* SHCSR[13]: MEMFAULTPENDED */
#define SCB_SHCSR_MEMFAULTPENDED_Msk (1UL << SCB_SHCSR_MEMFAULTPENDED_Pos)
#define SCB_SHCSR_USGFAULTPENDED_Pos 12U /* SHCSR[12]: USGFAULTPENDED */
#define SCB_SHCSR_USGFAULTPENDED_Msk (1UL << SCB_SHCSR_USGFAULTPENDED_Pos)
#define SCB_SHCSR_SYSTICKACT_Pos 11U /* SHCSR[11]: SYSTICKACT */
#define SCB_SHCSR_SYSTICKACT_Msk (1UL << SCB_SHCSR_SYSTICKACT_Pos)
#define SCB_SHCSR_PENDSVACT_Pos 10U /* SHCSR[10]: PENDSVACT */
#define SCB_SHCSR_PENDSVACT_Msk (1UL << SCB_SHCSR_PENDSVACT_Pos)
#define SCB_SHCSR_MONITORACT_Pos 8U /* SHCSR[8]: MONITORACT */
#define SCB_SHCSR_MONITORACT_Msk (1UL << SCB_SHCSR_MONITORACT_Pos)
#define SCB_SHCSR_SVCALLACT_Pos 7U /* SHCSR[7]: SVCALLACT */
#define SCB_SHCSR_SVCALLACT_Msk (1UL << SCB_SHCSR_SVCALLACT_Pos)
#define SCB_SHCSR_USGFAULTACT_Pos 3U /* SHCSR[3]: USGFAULTACT */
#define SCB_SHCSR_USGFAULTACT_Msk (1UL << SCB_SHCSR_USGFAULTACT_Pos)
#define SCB_SHCSR_BUSFAULTACT_Pos 1U /* SHCSR[1]: BUSFAULTACT */
#define SCB_SHCSR_BUSFAULTACT_Msk (1UL << SCB_SHCSR_BUSFAULTACT_Pos)
#define SCB_SHCSR_MEMFAULTACT_Pos 0U /* SHCSR[0]: MEMFAULTACT */
#define SCB_SHCSR_MEMFAULTACT_Msk (1UL << SCB_SHCSR_MEMFAULTACT_Pos)

/* CFSR: UFSR in CFSR[31:16], BFSR in CFSR[15:8], MMFSR in CFSR[7:0] */
#define SCB_CFSR_USGFAULTSR_Pos 16U
#define SCB_CFSR_USGFAULTSR_Msk (0xFFFFUL << SCB_CFSR_USGFAULTSR_Pos)
#define SCB_CFSR_BUSFAULTSR_Pos 8U
#define SCB_CFSR_BUSFAULTSR_Msk (0xFFUL << SCB_CFSR_BUSFAULTSR_Pos)
#define SCB_CFSR_MEMFAULTSR_Pos 0U
#define SCB_CFSR_MEMFAULTSR_Msk (0xFFUL << SCB_CFSR_MEMFAULTSR_Pos)
#define SCB_CFSR_DIVBYZERO_Msk (1UL << 25)   /* CFSR[25]: DIVBYZERO */
#define SCB_CFSR_UNALIGNED_Msk (1UL << 24)   /* CFSR[24]: UNALIGNED */
#define SCB_CFSR_NOCP_Msk (1UL << 19)        /* CFSR[19]: NOCP */
#define SCB_CFSR_INVPC_Msk (1UL << 18)       /* CFSR[18]: INVPC */
#define SCB_CFSR_INVSTATE_Msk (1UL << 17)    /* CFSR[17]: INVSTATE */
#define SCB_CFSR_UNDEFINSTR_Msk (1UL << 16)  /* CFSR[16]: UNDEFINSTR */
#define SCB_CFSR_BFARVALID_Msk (1UL << 15)   /* CFSR[15]: BFARVALID */
#define SCB_CFSR_STKERR_Msk (1UL << 12)      /* CFSR[12]: STKERR */
#define SCB_CFSR_UNSTKERR_Msk (1UL << 11)    /* CFSR[11]: UNSTKERR */
#define SCB_CFSR_IMPRECISERR_Msk (1UL << 10) /* CFSR[10]: IMPRECISERR */
#define SCB_CFSR_PRECISERR_Msk (1UL << 9)    /* CFSR[9]: PRECISERR */
#define SCB_CFSR_IBUSERR_Msk (1UL << 8)      /* CFSR[8]: IBUSERR */
#define SCB_CFSR_MMARVALID_Msk (1UL << 7)    /* CFSR[7]: MMARVALID */
#define SCB_CFSR_MSTKERR_Msk (1UL << 4)      /* CFSR[4]: MSTKERR */
#define SCB_CFSR_MUNSTKERR_Msk (1UL << 3)    /* CFSR[3]: MUNSTKERR */
#define SCB_CFSR_DACCVIOL_Msk (1UL << 1)     /* CFSR[1]: DACCVIOL */
#define SCB_CFSR_IACCVIOL_Msk (1UL << 0)     /* CFSR[0]: IACCVIOL */

#define SCB_HFSR_DEBUGEVT_Pos 31U /* HFSR[31]: DEBUGEVT */
#define SCB_HFSR_DEBUGEVT_Msk (1UL << SCB_HFSR_DEBUGEVT_Pos)
#define SCB_HFSR_FORCED_Pos 30U /* HFSR[30]: FORCED */
#define SCB_HFSR_FORCED_Msk (1UL << SCB_HFSR_FORCED_Pos)
#define SCB_HFSR_VECTTBL_Pos 1U /* HFSR[1]: VECTTBL */
#define SCB_HFSR_VECTTBL_Msk (1UL << SCB_HFSR_VECTTBL_Pos)

#define SCB_DFSR_EXTERNAL_Msk (1UL << 4) /* DFSR[4]: EXTERNAL */
#define SCB_DFSR_VCATCH_Msk (1UL << 3)   /* DFSR[3]: VCATCH */
#define SCB_DFSR_DWTTRAP_Msk (1UL << 2)  /* DFSR[2]: DWTTRAP */
#define SCB_DFSR_BKPT_Msk (1UL << 1)     /* DFSR[1]: BKPT */
#define SCB_DFSR_HALTED_Msk (1UL << 0)   /* DFSR[0]: HALTED */

/* ---- System control registers outside the block (0xE000E000) -------------- */
typedef struct {
  uint32_t RESERVED0[1U];
  __IM uint32_t ICTR;   /* 0x04 interrupt controller type */
  __IOM uint32_t ACTLR; /* 0x08 auxiliary control */
} SCnSCB_Type;
REGISTER_AT(SCnSCB_Type, ICTR, 0x04);

#define SCnSCB_ICTR_INTLINESNUM_Pos 0U /* ICTR[3:0]: INTLINESNUM */
#define SCnSCB_ICTR_INTLINESNUM_Msk (0xFUL << SCnSCB_ICTR_INTLINESNUM_Pos)
#define SCnSCB_ACTLR_DISFOLD_Msk (1UL << 2)    /* ACTLR[2]: DISFOLD */
#define SCnSCB_ACTLR_DISDEFWBUF_Msk (1UL << 1) /* ACTLR[1]: DISDEFWBUF */
#define SCnSCB_ACTLR_DISMCYCINT_Msk (1UL << 0) /* ACTLR[0]: DISMCYCINT */

/* ---- SysTick (0xE000E010) ------------------------------------------------- */
typedef struct {
  __IOM uint32_t CTRL; /* 0x00 control and status (SYST_CSR) */
  __IOM uint32_t LOAD; /* 0x04 reload value, 24 bits (SYST_RVR) */
  __IOM uint32_t VAL;  /* 0x08 current value (SYST_CVR) */
  __IM uint32_t CALIB; /* 0x0C calibration (SYST_CALIB) */
} SysTick_Type;
REGISTER_AT(SysTick_Type, CALIB, 0x0C);

#define SysTick_CTRL_COUNTFLAG_Pos 16U /* CTRL[16]: COUNTFLAG */
#define SysTick_CTRL_COUNTFLAG_Msk (1UL << SysTick_CTRL_COUNTFLAG_Pos)
#define SysTick_CTRL_CLKSOURCE_Pos 2U /* CTRL[2]: CLKSOURCE, 1 = the core clock */
#define SysTick_CTRL_CLKSOURCE_Msk (1UL << SysTick_CTRL_CLKSOURCE_Pos)
#define SysTick_CTRL_TICKINT_Pos 1U /* CTRL[1]: TICKINT */
#define SysTick_CTRL_TICKINT_Msk (1UL << SysTick_CTRL_TICKINT_Pos)
#define SysTick_CTRL_ENABLE_Pos 0U /* CTRL[0]: ENABLE */
#define SysTick_CTRL_ENABLE_Msk (1UL << SysTick_CTRL_ENABLE_Pos)
#define SysTick_LOAD_RELOAD_Pos 0U /* LOAD[23:0]: RELOAD */
#define SysTick_LOAD_RELOAD_Msk (0xFFFFFFUL << SysTick_LOAD_RELOAD_Pos)
#define SysTick_VAL_CURRENT_Pos 0U /* VAL[23:0]: CURRENT */
#define SysTick_VAL_CURRENT_Msk (0xFFFFFFUL << SysTick_VAL_CURRENT_Pos)
#define SysTick_CALIB_NOREF_Pos 31U /* CALIB[31]: NOREF */
#define SysTick_CALIB_NOREF_Msk (1UL << SysTick_CALIB_NOREF_Pos)
#define SysTick_CALIB_SKEW_Pos 30U /* CALIB[30]: SKEW */
#define SysTick_CALIB_SKEW_Msk (1UL << SysTick_CALIB_SKEW_Pos)
#define SysTick_CALIB_TENMS_Pos 0U /* CALIB[23:0]: TENMS */
#define SysTick_CALIB_TENMS_Msk (0xFFFFFFUL << SysTick_CALIB_TENMS_Pos)

/* ---- Instrumentation trace macrocell (0xE0000000) ------------------------- */
typedef struct {
  __OM union {
    __OM uint8_t u8;
    __OM uint16_t u16;
    __OM uint32_t u32;
  } PORT[32U]; /* 0x000 stimulus ports */
  uint32_t RESERVED0[864U];
  __IOM uint32_t TER; /* 0xE00 trace enable */
  uint32_t RESERVED1[15U];
  __IOM uint32_t TPR; /* 0xE40 trace privilege */
  uint32_t RESERVED2[15U];
  __IOM uint32_t TCR; /* 0xE80 trace control */
  uint32_t RESERVED3[29U];
  __OM uint32_t IWR;   /* 0xEF8 integration write */
  __IM uint32_t IRR;   /* 0xEFC integration read */
  __IOM uint32_t IMCR; /* 0xF00 integration mode control */
  uint32_t RESERVED4[43U];
  __OM uint32_t LAR; /* 0xFB0 lock access */
  __IM uint32_t LSR; /* 0xFB4 lock status */
  uint32_t RESERVED5[6U];
  __IM uint32_t PID4, PID5, PID6, PID7, PID0, PID1, PID2, PID3; /* 0xFD0 */
  __IM uint32_t CID0, CID1, CID2, CID3;                         /* 0xFF0 */
} ITM_Type;
REGISTER_AT(ITM_Type, TER, 0xE00);
REGISTER_AT(ITM_Type, TPR, 0xE40);
REGISTER_AT(ITM_Type, TCR, 0xE80);
REGISTER_AT(ITM_Type, IWR, 0xEF8);
REGISTER_AT(ITM_Type, LAR, 0xFB0);
REGISTER_AT(ITM_Type, PID4, 0xFD0);
REGISTER_AT(ITM_Type, CID3, 0xFFC);

#define ITM_TCR_BUSY_Pos 23U /* TCR[23]: BUSY */
#define ITM_TCR_BUSY_Msk (1UL << ITM_TCR_BUSY_Pos)
#define ITM_TCR_TraceBusID_Pos 16U /* TCR[22:16]: TraceBusID */
#define ITM_TCR_TraceBusID_Msk (0x7FUL << ITM_TCR_TraceBusID_Pos)
#define ITM_TCR_TSPrescale_Pos 8U /* TCR[9:8]: TSPrescale */
#define ITM_TCR_TSPrescale_Msk (3UL << ITM_TCR_TSPrescale_Pos)
#define ITM_TCR_SWOENA_Pos 4U /* TCR[4]: SWOENA */
#define ITM_TCR_SWOENA_Msk (1UL << ITM_TCR_SWOENA_Pos)
#define ITM_TCR_DWTENA_Pos 3U /* TCR[3]: DWTENA */
#define ITM_TCR_DWTENA_Msk (1UL << ITM_TCR_DWTENA_Pos)
#define ITM_TCR_SYNCENA_Pos 2U /* TCR[2]: SYNCENA */
#define ITM_TCR_SYNCENA_Msk (1UL << ITM_TCR_SYNCENA_Pos)
#define ITM_TCR_TSENA_Pos 1U /* TCR[1]: TSENA */
#define ITM_TCR_TSENA_Msk (1UL << ITM_TCR_TSENA_Pos)
#define ITM_TCR_ITMENA_Pos 0U /* TCR[0]: ITMENA */
#define ITM_TCR_ITMENA_Msk (1UL << ITM_TCR_ITMENA_Pos)

/* ---- Data watchpoint and trace (0xE0001000) ------------------------------- */
typedef struct {
  __IOM uint32_t CTRL;      /* 0x00 control */
  __IOM uint32_t CYCCNT;    /* 0x04 cycle count */
  __IOM uint32_t CPICNT;    /* 0x08 */
  __IOM uint32_t EXCCNT;    /* 0x0C */
  __IOM uint32_t SLEEPCNT;  /* 0x10 */
  __IOM uint32_t LSUCNT;    /* 0x14 */
  __IOM uint32_t FOLDCNT;   /* 0x18 */
  __IM uint32_t PCSR;       /* 0x1C program counter sample */
  __IOM uint32_t COMP0;     /* 0x20 */
  __IOM uint32_t MASK0;     /* 0x24 */
  __IOM uint32_t FUNCTION0; /* 0x28 */
  uint32_t RESERVED0[1U];
  __IOM uint32_t COMP1; /* 0x30 */
  __IOM uint32_t MASK1;
  __IOM uint32_t FUNCTION1;
  uint32_t RESERVED1[1U];
  __IOM uint32_t COMP2; /* 0x40 */
  __IOM uint32_t MASK2;
  __IOM uint32_t FUNCTION2;
  uint32_t RESERVED2[1U];
  __IOM uint32_t COMP3; /* 0x50 */
  __IOM uint32_t MASK3;
  __IOM uint32_t FUNCTION3;
} DWT_Type;
REGISTER_AT(DWT_Type, CYCCNT, 0x04);
REGISTER_AT(DWT_Type, PCSR, 0x1C);
REGISTER_AT(DWT_Type, COMP1, 0x30);
REGISTER_AT(DWT_Type, FUNCTION3, 0x58);

#define DWT_CTRL_NUMCOMP_Pos 28U /* CTRL[31:28]: NUMCOMP */
#define DWT_CTRL_NUMCOMP_Msk (0xFUL << DWT_CTRL_NUMCOMP_Pos)
#define DWT_CTRL_CYCEVTENA_Pos 22U /* CTRL[22]: CYCEVTENA */
#define DWT_CTRL_CYCEVTENA_Msk (1UL << DWT_CTRL_CYCEVTENA_Pos)
#define DWT_CTRL_FOLDEVTENA_Pos 21U /* CTRL[21]: FOLDEVTENA */
#define DWT_CTRL_FOLDEVTENA_Msk (1UL << DWT_CTRL_FOLDEVTENA_Pos)
#define DWT_CTRL_LSUEVTENA_Pos 20U /* CTRL[20]: LSUEVTENA */
#define DWT_CTRL_LSUEVTENA_Msk (1UL << DWT_CTRL_LSUEVTENA_Pos)
#define DWT_CTRL_SLEEPEVTENA_Pos 19U /* CTRL[19]: SLEEPEVTENA */
#define DWT_CTRL_SLEEPEVTENA_Msk (1UL << DWT_CTRL_SLEEPEVTENA_Pos)
#define DWT_CTRL_EXCEVTENA_Pos 18U /* CTRL[18]: EXCEVTENA */
#define DWT_CTRL_EXCEVTENA_Msk (1UL << DWT_CTRL_EXCEVTENA_Pos)
#define DWT_CTRL_CPIEVTENA_Pos 17U /* CTRL[17]: CPIEVTENA */
#define DWT_CTRL_CPIEVTENA_Msk (1UL << DWT_CTRL_CPIEVTENA_Pos)
#define DWT_CTRL_PCSAMPLENA_Pos 12U /* CTRL[12]: PCSAMPLENA */
#define DWT_CTRL_PCSAMPLENA_Msk (1UL << DWT_CTRL_PCSAMPLENA_Pos)
#define DWT_CTRL_POSTPRESET_Pos 1U /* CTRL[4:1]: POSTPRESET */
#define DWT_CTRL_POSTPRESET_Msk (0xFUL << DWT_CTRL_POSTPRESET_Pos)
#define DWT_CTRL_CYCCNTENA_Pos 0U /* CTRL[0]: CYCCNTENA */
#define DWT_CTRL_CYCCNTENA_Msk (1UL << DWT_CTRL_CYCCNTENA_Pos)
#define DWT_FUNCTION_MATCHED_Pos 24U /* FUNCTIONn[24]: MATCHED */
#define DWT_FUNCTION_MATCHED_Msk (1UL << DWT_FUNCTION_MATCHED_Pos)
#define DWT_FUNCTION_FUNCTION_Pos 0U /* FUNCTIONn[3:0]: FUNCTION */
#define DWT_FUNCTION_FUNCTION_Msk (0xFUL << DWT_FUNCTION_FUNCTION_Pos)

/* ---- Debug control (0xE000EDF0) ------------------------------------------- */
typedef struct {
  __IOM uint32_t DHCSR; /* 0x00 halting control and status */
  __OM uint32_t DCRSR;  /* 0x04 core register selector */
  __IOM uint32_t DCRDR; /* 0x08 core register data */
  __IOM uint32_t DEMCR; /* 0x0C exception and monitor control */
} CoreDebug_Type;
REGISTER_AT(CoreDebug_Type, DEMCR, 0x0C);

#define CoreDebug_DHCSR_DBGKEY_Pos 16U /* DHCSR[31:16]: DBGKEY, 0xA05F on writes */
#define CoreDebug_DHCSR_DBGKEY_Msk (0xFFFFUL << CoreDebug_DHCSR_DBGKEY_Pos)
#define CoreDebug_DHCSR_S_RESET_ST_Msk (1UL << 25)  /* DHCSR[25]: S_RESET_ST */
#define CoreDebug_DHCSR_S_RETIRE_ST_Msk (1UL << 24) /* DHCSR[24]: S_RETIRE_ST */
#define CoreDebug_DHCSR_S_LOCKUP_Msk (1UL << 19)    /* DHCSR[19]: S_LOCKUP */
#define CoreDebug_DHCSR_S_SLEEP_Msk (1UL << 18)     /* DHCSR[18]: S_SLEEP */
#define CoreDebug_DHCSR_S_HALT_Msk (1UL << 17)      /* DHCSR[17]: S_HALT */
#define CoreDebug_DHCSR_S_REGRDY_Msk (1UL << 16)    /* DHCSR[16]: S_REGRDY */
#define CoreDebug_DHCSR_C_SNAPSTALL_Msk (1UL << 5)  /* DHCSR[5]: C_SNAPSTALL */
#define CoreDebug_DHCSR_C_MASKINTS_Msk (1UL << 3)   /* DHCSR[3]: C_MASKINTS */
#define CoreDebug_DHCSR_C_STEP_Msk (1UL << 2)       /* DHCSR[2]: C_STEP */
#define CoreDebug_DHCSR_C_HALT_Msk (1UL << 1)       /* DHCSR[1]: C_HALT */
#define CoreDebug_DHCSR_C_DEBUGEN_Pos 0U            /* DHCSR[0]: C_DEBUGEN */
#define CoreDebug_DHCSR_C_DEBUGEN_Msk (1UL << CoreDebug_DHCSR_C_DEBUGEN_Pos)
#define CoreDebug_DEMCR_TRCENA_Pos 24U /* DEMCR[24]: TRCENA, turns DWT and ITM on */
#define CoreDebug_DEMCR_TRCENA_Msk (1UL << CoreDebug_DEMCR_TRCENA_Pos)
#define CoreDebug_DEMCR_MON_REQ_Msk (1UL << 19)     /* DEMCR[19]: MON_REQ */
#define CoreDebug_DEMCR_MON_STEP_Msk (1UL << 18)    /* DEMCR[18]: MON_STEP */
#define CoreDebug_DEMCR_MON_PEND_Msk (1UL << 17)    /* DEMCR[17]: MON_PEND */
#define CoreDebug_DEMCR_MON_EN_Msk (1UL << 16)      /* DEMCR[16]: MON_EN */
#define CoreDebug_DEMCR_VC_HARDERR_Msk (1UL << 10)  /* DEMCR[10]: VC_HARDERR */
#define CoreDebug_DEMCR_VC_CORERESET_Msk (1UL << 0) /* DEMCR[0]: VC_CORERESET */

#if __MPU_PRESENT
/* ---- Memory protection unit (0xE000ED90) ---------------------------------- */
typedef struct {
  __IM uint32_t TYPE;  /* 0x00 */
  __IOM uint32_t CTRL; /* 0x04 */
  __IOM uint32_t RNR;  /* 0x08 region number */
  __IOM uint32_t RBAR; /* 0x0C region base address */
  __IOM uint32_t RASR; /* 0x10 region attribute and size */
  __IOM uint32_t RBAR_A1, RASR_A1, RBAR_A2, RASR_A2, RBAR_A3, RASR_A3;
} MPU_Type;
#define MPU ((MPU_Type *)MPU_BASE)
#endif

/* ---- The blocks ----------------------------------------------------------- */
#define SCnSCB ((SCnSCB_Type *)SCS_BASE)
#define SCB ((SCB_Type *)SCB_BASE)
#define SysTick ((SysTick_Type *)SysTick_BASE)
#define NVIC ((NVIC_Type *)NVIC_BASE)
#define ITM ((ITM_Type *)ITM_BASE)
#define DWT ((DWT_Type *)DWT_BASE)
#define CoreDebug ((CoreDebug_Type *)CoreDebug_BASE)

/* ---- Instructions without a C form ---------------------------------------- */
__STATIC_FORCEINLINE void __enable_irq(void) { __ASM volatile("cpsie i" ::: "memory"); }
__STATIC_FORCEINLINE void __disable_irq(void) { __ASM volatile("cpsid i" ::: "memory"); }
__STATIC_FORCEINLINE void __enable_fault_irq(void) { __ASM volatile("cpsie f" ::: "memory"); }
__STATIC_FORCEINLINE void __disable_fault_irq(void) { __ASM volatile("cpsid f" ::: "memory"); }
__STATIC_FORCEINLINE void __NOP(void) { __ASM volatile("nop"); }
__STATIC_FORCEINLINE void __WFI(void) { __ASM volatile("wfi" ::: "memory"); }
__STATIC_FORCEINLINE void __WFE(void) { __ASM volatile("wfe" ::: "memory"); }
__STATIC_FORCEINLINE void __SEV(void) { __ASM volatile("sev"); }
__STATIC_FORCEINLINE void __ISB(void) { __ASM volatile("isb 0xF" ::: "memory"); }
__STATIC_FORCEINLINE void __DSB(void) { __ASM volatile("dsb 0xF" ::: "memory"); }
__STATIC_FORCEINLINE void __DMB(void) { __ASM volatile("dmb 0xF" ::: "memory"); }
#define __BKPT(value) __ASM volatile("bkpt " #value)

/* The bytes of a word in the other order: REV. */
__STATIC_FORCEINLINE uint32_t __REV(uint32_t value) { return __builtin_bswap32(value); }
/* Each halfword's two bytes swapped: REV16. */
__STATIC_FORCEINLINE uint32_t __REV16(uint32_t value) {
  uint32_t result;
  __ASM("rev16 %0, %1" : "=r"(result) : "r"(value));
  return result;
}
/* The low halfword's bytes swapped, sign-extended: REVSH. */
__STATIC_FORCEINLINE int16_t __REVSH(int16_t value) { return (int16_t)__builtin_bswap16((uint16_t)value); }
/* The word rotated right by `shift` bits. */
__STATIC_FORCEINLINE uint32_t __ROR(uint32_t value, uint32_t shift) {
  shift %= 32U;
  return shift == 0U ? value : (value >> shift) | (value << (32U - shift));
}
/* The bits of a word in the other order: RBIT. */
__STATIC_FORCEINLINE uint32_t __RBIT(uint32_t value) {
  uint32_t result;
  __ASM("rbit %0, %1" : "=r"(result) : "r"(value));
  return result;
}
/* Leading zero bits, 32 for 0: CLZ. */
__STATIC_FORCEINLINE uint8_t __CLZ(uint32_t value) {
  uint32_t result;
  __ASM("clz %0, %1" : "=r"(result) : "r"(value));
  return (uint8_t)result;
}

/* Exclusive access: LDREX and STREX (0 when the store took place), CLREX. */
__STATIC_FORCEINLINE uint32_t __LDREXW(volatile uint32_t *addr) {
  uint32_t result;
  __ASM volatile("ldrex %0, %1" : "=r"(result) : "Q"(*addr));
  return result;
}
__STATIC_FORCEINLINE uint32_t __STREXW(uint32_t value, volatile uint32_t *addr) {
  uint32_t result;
  __ASM volatile("strex %0, %2, %1" : "=&r"(result), "=Q"(*addr) : "r"(value));
  return result;
}
__STATIC_FORCEINLINE void __CLREX(void) { __ASM volatile("clrex" ::: "memory"); }

/* ---- Special registers ---------------------------------------------------- */
#define CORE_SPECIAL_REGISTER(name, reg)             \
  __STATIC_FORCEINLINE uint32_t __get_##name(void) { \
    uint32_t result;                                 \
    __ASM volatile("mrs %0, " #reg : "=r"(result));  \
    return result;                                   \
  }                                                  \
  __STATIC_FORCEINLINE void __set_##name(uint32_t value) { __ASM volatile("msr " #reg ", %0" ::"r"(value) : "memory"); }
CORE_SPECIAL_REGISTER(PRIMASK, primask)     /* PRIMASK[0]: PM, every configurable exception masked */
CORE_SPECIAL_REGISTER(FAULTMASK, faultmask) /* FAULTMASK[0]: FM, all but NMI masked */
CORE_SPECIAL_REGISTER(BASEPRI, basepri)     /* BASEPRI[7:0]: the priority masked and below, 0 none */
CORE_SPECIAL_REGISTER(MSP, msp)             /* main stack pointer */
CORE_SPECIAL_REGISTER(PSP, psp)             /* process stack pointer */
#undef CORE_SPECIAL_REGISTER

/* BASEPRI_MAX: written only when it raises the masking. */
__STATIC_FORCEINLINE void __set_BASEPRI_MAX(uint32_t value) {
  __ASM volatile("msr basepri_max, %0" ::"r"(value) : "memory");
}

/* CONTROL[1]: SPSEL (thread mode on PSP), CONTROL[0]: nPRIV. The write is
 * followed by ISB, so the next instruction runs with the new setting. */
__STATIC_FORCEINLINE uint32_t __get_CONTROL(void) {
  uint32_t result;
  __ASM volatile("mrs %0, control" : "=r"(result));
  return result;
}
__STATIC_FORCEINLINE void __set_CONTROL(uint32_t control) {
  __ASM volatile("msr control, %0\n isb 0xF" ::"r"(control) : "memory");
}

/* IPSR[8:0]: the exception number of the active exception, 0 in thread mode. */
__STATIC_FORCEINLINE uint32_t __get_IPSR(void) {
  uint32_t result;
  __ASM volatile("mrs %0, ipsr" : "=r"(result));
  return result;
}
__STATIC_FORCEINLINE uint32_t __get_APSR(void) {
  uint32_t result;
  __ASM volatile("mrs %0, apsr" : "=r"(result));
  return result;
}
__STATIC_FORCEINLINE uint32_t __get_xPSR(void) {
  uint32_t result;
  __ASM volatile("mrs %0, xpsr" : "=r"(result));
  return result;
}

/* ---- Interrupt controller ------------------------------------------------- */
/* IRQn_Type numbers the interrupts from 0 (exception 16) and the system
 * exceptions below 0 (exception number - 16). The NVIC functions take only
 * interrupts, >= 0, and do nothing for a system exception; NVIC_SetPriority
 * and NVIC_GetPriority take either. */

/* AIRCR[10:8]: PRIGROUP, the split of a priority into group and subpriority. */
__STATIC_INLINE void NVIC_SetPriorityGrouping(uint32_t PriorityGroup) {
  uint32_t reg = SCB->AIRCR;
  reg &= ~(SCB_AIRCR_VECTKEY_Msk | SCB_AIRCR_PRIGROUP_Msk);
  reg |= (0x05FAUL << SCB_AIRCR_VECTKEY_Pos) | ((PriorityGroup & 7UL) << SCB_AIRCR_PRIGROUP_Pos);
  SCB->AIRCR = reg;
}

__STATIC_INLINE uint32_t NVIC_GetPriorityGrouping(void) {
  return (SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk) >> SCB_AIRCR_PRIGROUP_Pos;
}

__STATIC_INLINE void NVIC_EnableIRQ(IRQn_Type IRQn) {
  if ((int32_t)IRQn >= 0) NVIC->ISER[(uint32_t)IRQn >> 5] = 1UL << ((uint32_t)IRQn & 0x1FUL);
}

/* 1 when the interrupt is enabled. */
__STATIC_INLINE uint32_t NVIC_GetEnableIRQ(IRQn_Type IRQn) {
  if ((int32_t)IRQn < 0) return 0U;
  return (NVIC->ISER[(uint32_t)IRQn >> 5] >> ((uint32_t)IRQn & 0x1FUL)) & 1UL;
}

/* Disables the interrupt; the barriers make sure it is taken no more once
 * the function returns. */
__STATIC_INLINE void NVIC_DisableIRQ(IRQn_Type IRQn) {
  if ((int32_t)IRQn >= 0) {
    NVIC->ICER[(uint32_t)IRQn >> 5] = 1UL << ((uint32_t)IRQn & 0x1FUL);
    __DSB();
    __ISB();
  }
}

__STATIC_INLINE uint32_t NVIC_GetPendingIRQ(IRQn_Type IRQn) {
  if ((int32_t)IRQn < 0) return 0U;
  return (NVIC->ISPR[(uint32_t)IRQn >> 5] >> ((uint32_t)IRQn & 0x1FUL)) & 1UL;
}

__STATIC_INLINE void NVIC_SetPendingIRQ(IRQn_Type IRQn) {
  if ((int32_t)IRQn >= 0) NVIC->ISPR[(uint32_t)IRQn >> 5] = 1UL << ((uint32_t)IRQn & 0x1FUL);
}

__STATIC_INLINE void NVIC_ClearPendingIRQ(IRQn_Type IRQn) {
  if ((int32_t)IRQn >= 0) NVIC->ICPR[(uint32_t)IRQn >> 5] = 1UL << ((uint32_t)IRQn & 0x1FUL);
}

/* 1 while the interrupt's handler runs or is preempted. */
__STATIC_INLINE uint32_t NVIC_GetActive(IRQn_Type IRQn) {
  if ((int32_t)IRQn < 0) return 0U;
  return (NVIC->IABR[(uint32_t)IRQn >> 5] >> ((uint32_t)IRQn & 0x1FUL)) & 1UL;
}

/* `priority` 0 (highest) to 2^__NVIC_PRIO_BITS - 1, in the implemented top
 * bits of the exception's priority byte: IP[n] for an interrupt, SHP[] for
 * a system exception (SHPR1-3 hold exceptions 4 to 15). */
__STATIC_INLINE void NVIC_SetPriority(IRQn_Type IRQn, uint32_t priority) {
  const uint8_t value = (uint8_t)((priority << (8U - __NVIC_PRIO_BITS)) & 0xFFUL);
  if ((int32_t)IRQn >= 0)
    NVIC->IP[(uint32_t)IRQn] = value;
  else
    SCB->SHP[((uint32_t)IRQn & 0xFUL) - 4UL] = value;
}

__STATIC_INLINE uint32_t NVIC_GetPriority(IRQn_Type IRQn) {
  if ((int32_t)IRQn >= 0) return (uint32_t)NVIC->IP[(uint32_t)IRQn] >> (8U - __NVIC_PRIO_BITS);
  return (uint32_t)SCB->SHP[((uint32_t)IRQn & 0xFUL) - 4UL] >> (8U - __NVIC_PRIO_BITS);
}

/* A priority from its group and subpriority under grouping `PriorityGroup`. */
__STATIC_INLINE uint32_t NVIC_EncodePriority(uint32_t PriorityGroup, uint32_t PreemptPriority, uint32_t SubPriority) {
  const uint32_t group = PriorityGroup & 7UL;
  const uint32_t preempt_bits = (7UL - group) > __NVIC_PRIO_BITS ? __NVIC_PRIO_BITS : 7UL - group;
  const uint32_t sub_bits = (group + __NVIC_PRIO_BITS) < 7UL ? 0UL : group - 7UL + __NVIC_PRIO_BITS;
  return ((PreemptPriority & ((1UL << preempt_bits) - 1UL)) << sub_bits) | (SubPriority & ((1UL << sub_bits) - 1UL));
}

__STATIC_INLINE void NVIC_DecodePriority(uint32_t Priority, uint32_t PriorityGroup, uint32_t *pPreemptPriority,
                                         uint32_t *pSubPriority) {
  const uint32_t group = PriorityGroup & 7UL;
  const uint32_t preempt_bits = (7UL - group) > __NVIC_PRIO_BITS ? __NVIC_PRIO_BITS : 7UL - group;
  const uint32_t sub_bits = (group + __NVIC_PRIO_BITS) < 7UL ? 0UL : group - 7UL + __NVIC_PRIO_BITS;
  *pPreemptPriority = (Priority >> sub_bits) & ((1UL << preempt_bits) - 1UL);
  *pSubPriority = Priority & ((1UL << sub_bits) - 1UL);
}

/* The handler entry of the vector table VTOR points at; the table must be
 * in RAM to be written. */
__STATIC_INLINE void NVIC_SetVector(IRQn_Type IRQn, uint32_t vector) {
  /* cppcheck-suppress cstyleCast ; the header is C as well as C++ */
  uint32_t *vectors = (uint32_t *)(uintptr_t)SCB->VTOR;
  vectors[(int32_t)IRQn + 16] = vector;
}

__STATIC_INLINE uint32_t NVIC_GetVector(IRQn_Type IRQn) {
  /* cppcheck-suppress cstyleCast ; the header is C as well as C++ */
  const uint32_t *vectors = (const uint32_t *)(uintptr_t)SCB->VTOR;
  return vectors[(int32_t)IRQn + 16];
}

/* AIRCR[2]: SYSRESETREQ, the grouping kept; waits for the reset. */
__NO_RETURN __STATIC_INLINE void NVIC_SystemReset(void) {
  __DSB();
  SCB->AIRCR = (0x05FAUL << SCB_AIRCR_VECTKEY_Pos) | (SCB->AIRCR & SCB_AIRCR_PRIGROUP_Msk) | SCB_AIRCR_SYSRESETREQ_Msk;
  __DSB();
  for (;;) {
    __NOP();
  }
}

/* ---- SysTick -------------------------------------------------------------- */
#if !defined(__Vendor_SysTickConfig) || (__Vendor_SysTickConfig == 0)
/* An interrupt every `ticks` core clocks, at the lowest priority: 0 when
 * started, 1 when `ticks` does not fit the 24-bit reload. */
__STATIC_INLINE uint32_t SysTick_Config(uint32_t ticks) {
  if (ticks == 0UL || (ticks - 1UL) > SysTick_LOAD_RELOAD_Msk) return 1UL;
  SysTick->LOAD = ticks - 1UL;
  NVIC_SetPriority(SysTick_IRQn, (1UL << __NVIC_PRIO_BITS) - 1UL);
  SysTick->VAL = 0UL;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk | SysTick_CTRL_ENABLE_Msk;
  return 0UL;
}
#endif

/* ---- ITM ------------------------------------------------------------------ */
/* Sends `ch` on stimulus port 0 once the port is free, when the debugger has
 * turned the ITM and the port on (TCR[0]: ITMENA, TER[0]); returns `ch`. */
__STATIC_INLINE uint32_t ITM_SendChar(uint32_t ch) {
  if ((ITM->TCR & ITM_TCR_ITMENA_Msk) && (ITM->TER & 1UL)) {
    while (ITM->PORT[0U].u32 == 0UL) {
      __NOP();
    }
    ITM->PORT[0U].u8 = (uint8_t)ch;
  }
  return ch;
}

#ifdef __cplusplus
}
#endif

#endif /* CORTEX_M3_H */
