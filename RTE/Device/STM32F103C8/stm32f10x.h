/*
 * Register map of the STM32F103C8 (medium-density STM32F10x line): the
 * interrupt numbers, the register blocks of every peripheral of the line
 * with their base addresses, and the bit fields firmware commonly names.
 * Offsets and bit positions follow the reference manual; names follow the
 * manual's register and field names, in the form portable Cortex-M code is
 * written with. The core's own registers and functions (NVIC, SCB, SysTick,
 * DWT, ITM, CoreDebug, __enable_irq, SysTick_Config, ...) are in cortex_m3.h,
 * included below.
 */
#ifndef STM32F10X_H
#define STM32F10X_H

#if !defined(STM32F10X_MD)
#error "Only the medium-density line (STM32F10X_MD) is supported."
#endif

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Clock set-up constants, overridable on the command line. */
#if !defined(HSE_VALUE)
#define HSE_VALUE 8000000U /* crystal frequency in Hz */
#endif
#if !defined(HSE_STARTUP_TIMEOUT)
#define HSE_STARTUP_TIMEOUT 0x0500U /* reads of HSERDY before giving up */
#endif
#define HSI_VALUE 8000000U

/* ---- The core as this chip has it ----------------------------------------- */
#define __CM3_REV 0x0101U         /* r1p1, as CPUID reads */
#define __MPU_PRESENT 0U          /* no memory protection unit */
#define __NVIC_PRIO_BITS 4U       /* IP[n][7:4] implemented: 16 priority levels */
#define __Vendor_SysTickConfig 0U /* SysTick_Config of the core header */

/* Exception numbers less 16: the core's system exceptions below 0, the
 * interrupts of the medium-density line's vector table from 0. */
typedef enum IRQn {
  NonMaskableInt_IRQn = -14,
  HardFault_IRQn = -13,
  MemoryManagement_IRQn = -12,
  BusFault_IRQn = -11,
  UsageFault_IRQn = -10,
  SVCall_IRQn = -5,
  DebugMonitor_IRQn = -4,
  PendSV_IRQn = -2,
  SysTick_IRQn = -1,
  WWDG_IRQn = 0,
  PVD_IRQn = 1,
  TAMPER_IRQn = 2,
  RTC_IRQn = 3,
  FLASH_IRQn = 4,
  RCC_IRQn = 5,
  EXTI0_IRQn = 6,
  EXTI1_IRQn = 7,
  EXTI2_IRQn = 8,
  EXTI3_IRQn = 9,
  EXTI4_IRQn = 10,
  DMA1_Channel1_IRQn = 11,
  DMA1_Channel2_IRQn = 12,
  DMA1_Channel3_IRQn = 13,
  DMA1_Channel4_IRQn = 14,
  DMA1_Channel5_IRQn = 15,
  DMA1_Channel6_IRQn = 16,
  DMA1_Channel7_IRQn = 17,
  ADC1_2_IRQn = 18,
  USB_HP_CAN1_TX_IRQn = 19,
  USB_LP_CAN1_RX0_IRQn = 20,
  CAN1_RX1_IRQn = 21,
  CAN1_SCE_IRQn = 22,
  EXTI9_5_IRQn = 23,
  TIM1_BRK_IRQn = 24,
  TIM1_UP_IRQn = 25,
  TIM1_TRG_COM_IRQn = 26,
  TIM1_CC_IRQn = 27,
  TIM2_IRQn = 28,
  TIM3_IRQn = 29,
  TIM4_IRQn = 30,
  I2C1_EV_IRQn = 31,
  I2C1_ER_IRQn = 32,
  I2C2_EV_IRQn = 33,
  I2C2_ER_IRQn = 34,
  SPI1_IRQn = 35,
  SPI2_IRQn = 36,
  USART1_IRQn = 37,
  USART2_IRQn = 38,
  USART3_IRQn = 39,
  EXTI15_10_IRQn = 40,
  RTCAlarm_IRQn = 41,
  USBWakeUp_IRQn = 42
} IRQn_Type;

#ifdef __cplusplus
}
#endif

#include "cortex_m3.h"
#include "system_stm32f10x.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { RESET = 0, SET = !RESET } FlagStatus, ITStatus;
typedef enum { DISABLE = 0, ENABLE = !DISABLE } FunctionalState;
typedef enum { ERROR = 0, SUCCESS = !ERROR } ErrorStatus;

#define SET_BIT(REG, BIT) ((REG) |= (BIT))
#define CLEAR_BIT(REG, BIT) ((REG) &= ~(BIT))
#define READ_BIT(REG, BIT) ((REG) & (BIT))
#define CLEAR_REG(REG) ((REG) = (0x0))
#define WRITE_REG(REG, VAL) ((REG) = (VAL))
#define READ_REG(REG) ((REG))
#define MODIFY_REG(REG, CLEARMASK, SETMASK) WRITE_REG((REG), (((READ_REG(REG)) & (~(CLEARMASK))) | (SETMASK)))

/* ---- Memory map ---------------------------------------------------------- */
#define FLASH_BASE ((uint32_t)0x08000000)
#define SRAM_BASE ((uint32_t)0x20000000)
#define PERIPH_BASE ((uint32_t)0x40000000)
#define SRAM_BB_BASE ((uint32_t)0x22000000)   /* bit-band alias of SRAM */
#define PERIPH_BB_BASE ((uint32_t)0x42000000) /* bit-band alias of the peripherals */
#define APB1PERIPH_BASE PERIPH_BASE
#define APB2PERIPH_BASE (PERIPH_BASE + 0x10000)
#define AHBPERIPH_BASE (PERIPH_BASE + 0x20000)

#define TIM2_BASE (APB1PERIPH_BASE + 0x0000)
#define TIM3_BASE (APB1PERIPH_BASE + 0x0400)
#define TIM4_BASE (APB1PERIPH_BASE + 0x0800)
#define RTC_BASE (APB1PERIPH_BASE + 0x2800)
#define WWDG_BASE (APB1PERIPH_BASE + 0x2C00)
#define IWDG_BASE (APB1PERIPH_BASE + 0x3000)
#define SPI2_BASE (APB1PERIPH_BASE + 0x3800)
#define USART2_BASE (APB1PERIPH_BASE + 0x4400)
#define USART3_BASE (APB1PERIPH_BASE + 0x4800)
#define I2C1_BASE (APB1PERIPH_BASE + 0x5400)
#define I2C2_BASE (APB1PERIPH_BASE + 0x5800)
#define USB_BASE (APB1PERIPH_BASE + 0x5C00)
#define USB_PMAADDR (APB1PERIPH_BASE + 0x6000) /* packet memory, shared with CAN */
#define CAN1_BASE (APB1PERIPH_BASE + 0x6400)
#define BKP_BASE (APB1PERIPH_BASE + 0x6C00)
#define PWR_BASE (APB1PERIPH_BASE + 0x7000)

#define AFIO_BASE (APB2PERIPH_BASE + 0x0000)
#define EXTI_BASE (APB2PERIPH_BASE + 0x0400)
#define GPIOA_BASE (APB2PERIPH_BASE + 0x0800)
#define GPIOB_BASE (APB2PERIPH_BASE + 0x0C00)
#define GPIOC_BASE (APB2PERIPH_BASE + 0x1000)
#define GPIOD_BASE (APB2PERIPH_BASE + 0x1400)
#define GPIOE_BASE (APB2PERIPH_BASE + 0x1800)
#define ADC1_BASE (APB2PERIPH_BASE + 0x2400)
#define ADC2_BASE (APB2PERIPH_BASE + 0x2800)
#define TIM1_BASE (APB2PERIPH_BASE + 0x2C00)
#define SPI1_BASE (APB2PERIPH_BASE + 0x3000)
#define USART1_BASE (APB2PERIPH_BASE + 0x3800)

#define DMA1_BASE (AHBPERIPH_BASE + 0x0000)
#define DMA1_Channel1_BASE (AHBPERIPH_BASE + 0x0008)
#define DMA1_Channel2_BASE (AHBPERIPH_BASE + 0x001C)
#define DMA1_Channel3_BASE (AHBPERIPH_BASE + 0x0030)
#define DMA1_Channel4_BASE (AHBPERIPH_BASE + 0x0044)
#define DMA1_Channel5_BASE (AHBPERIPH_BASE + 0x0058)
#define DMA1_Channel6_BASE (AHBPERIPH_BASE + 0x006C)
#define DMA1_Channel7_BASE (AHBPERIPH_BASE + 0x0080)
#define RCC_BASE (AHBPERIPH_BASE + 0x1000)
#define FLASH_R_BASE (AHBPERIPH_BASE + 0x2000)
#define CRC_BASE (AHBPERIPH_BASE + 0x3000)

#define FLASHSIZE_BASE ((uint32_t)0x1FFFF7E0) /* F_SIZE: flash size in KiB */
#define UID_BASE ((uint32_t)0x1FFFF7E8)       /* U_ID: 96-bit unique ID */
#define OB_BASE ((uint32_t)0x1FFFF800)        /* option bytes */
#define DBGMCU_BASE ((uint32_t)0xE0042000)

/* ---- RCC ----------------------------------------------------------------- */
typedef struct {
  __IO uint32_t CR;       /* 0x00 clock control */
  __IO uint32_t CFGR;     /* 0x04 clock configuration */
  __IO uint32_t CIR;      /* 0x08 clock interrupt */
  __IO uint32_t APB2RSTR; /* 0x0C APB2 peripheral reset */
  __IO uint32_t APB1RSTR; /* 0x10 APB1 peripheral reset */
  __IO uint32_t AHBENR;   /* 0x14 AHB peripheral clock enable */
  __IO uint32_t APB2ENR;  /* 0x18 APB2 peripheral clock enable */
  __IO uint32_t APB1ENR;  /* 0x1C APB1 peripheral clock enable */
  __IO uint32_t BDCR;     /* 0x20 backup domain control */
  __IO uint32_t CSR;      /* 0x24 control and status */
} RCC_TypeDef;
REGISTER_AT(RCC_TypeDef, APB2ENR, 0x18);
REGISTER_AT(RCC_TypeDef, CSR, 0x24);

/* CR */
#define RCC_CR_HSION ((uint32_t)0x00000001)   /* CR[0]: HSION */
#define RCC_CR_HSIRDY ((uint32_t)0x00000002)  /* CR[1]: HSIRDY */
#define RCC_CR_HSITRIM ((uint32_t)0x000000F8) /* CR[7:3]: HSITRIM */
#define RCC_CR_HSICAL ((uint32_t)0x0000FF00)  /* CR[15:8]: HSICAL */
#define RCC_CR_HSEON ((uint32_t)0x00010000)   /* CR[16]: HSEON */
#define RCC_CR_HSERDY ((uint32_t)0x00020000)  /* CR[17]: HSERDY */
#define RCC_CR_HSEBYP ((uint32_t)0x00040000)  /* CR[18]: HSEBYP */
#define RCC_CR_CSSON ((uint32_t)0x00080000)   /* CR[19]: CSSON */
#define RCC_CR_PLLON ((uint32_t)0x01000000)   /* CR[24]: PLLON */
#define RCC_CR_PLLRDY ((uint32_t)0x02000000)  /* CR[25]: PLLRDY */

/* CFGR */
#define RCC_CFGR_SW ((uint32_t)0x00000003) /* CFGR[1:0]: SW */
#define RCC_CFGR_SW_HSI ((uint32_t)0x00000000)
#define RCC_CFGR_SW_HSE ((uint32_t)0x00000001)
#define RCC_CFGR_SW_PLL ((uint32_t)0x00000002)
#define RCC_CFGR_SWS ((uint32_t)0x0000000C) /* CFGR[3:2]: SWS */
#define RCC_CFGR_SWS_HSI ((uint32_t)0x00000000)
#define RCC_CFGR_SWS_HSE ((uint32_t)0x00000004)
#define RCC_CFGR_SWS_PLL ((uint32_t)0x00000008)
#define RCC_CFGR_HPRE ((uint32_t)0x000000F0) /* CFGR[7:4]: HPRE */
#define RCC_CFGR_HPRE_DIV1 ((uint32_t)0x00000000)
#define RCC_CFGR_HPRE_DIV2 ((uint32_t)0x00000080)
#define RCC_CFGR_HPRE_DIV4 ((uint32_t)0x00000090)
#define RCC_CFGR_HPRE_DIV8 ((uint32_t)0x000000A0)
#define RCC_CFGR_PPRE1 ((uint32_t)0x00000700) /* CFGR[10:8]: PPRE1 */
#define RCC_CFGR_PPRE1_DIV1 ((uint32_t)0x00000000)
#define RCC_CFGR_PPRE1_DIV2 ((uint32_t)0x00000400)
#define RCC_CFGR_PPRE1_DIV4 ((uint32_t)0x00000500)
#define RCC_CFGR_PPRE2 ((uint32_t)0x00003800) /* CFGR[13:11]: PPRE2 */
#define RCC_CFGR_PPRE2_DIV1 ((uint32_t)0x00000000)
#define RCC_CFGR_PPRE2_DIV2 ((uint32_t)0x00002000)
#define RCC_CFGR_ADCPRE ((uint32_t)0x0000C000) /* CFGR[15:14]: ADCPRE */
#define RCC_CFGR_ADCPRE_DIV2 ((uint32_t)0x00000000)
#define RCC_CFGR_ADCPRE_DIV4 ((uint32_t)0x00004000)
#define RCC_CFGR_ADCPRE_DIV6 ((uint32_t)0x00008000)
#define RCC_CFGR_ADCPRE_DIV8 ((uint32_t)0x0000C000)
#define RCC_CFGR_PLLSRC ((uint32_t)0x00010000) /* CFGR[16]: PLLSRC */
#define RCC_CFGR_PLLSRC_HSE ((uint32_t)0x00010000)
#define RCC_CFGR_PLLXTPRE ((uint32_t)0x00020000) /* CFGR[17]: PLLXTPRE */
#define RCC_CFGR_PLLMULL ((uint32_t)0x003C0000)  /* CFGR[21:18]: PLLMUL */
#define RCC_CFGR_PLLMULL_Pos 18U
#define RCC_CFGR_PLLMULL2 ((uint32_t)0x00000000)
#define RCC_CFGR_PLLMULL4 ((uint32_t)0x00080000)
#define RCC_CFGR_PLLMULL6 ((uint32_t)0x00100000)
#define RCC_CFGR_PLLMULL8 ((uint32_t)0x00180000)
#define RCC_CFGR_PLLMULL9 ((uint32_t)0x001C0000)
#define RCC_CFGR_PLLMULL16 ((uint32_t)0x00380000)
#define RCC_CFGR_USBPRE ((uint32_t)0x00400000) /* CFGR[22]: USBPRE */
#define RCC_CFGR_MCO ((uint32_t)0x07000000)    /* CFGR[26:24]: MCO */

/* CIR: ready-interrupt enables CIR[12:8], flag clears CIR[20:16] and CIR[23] */
#define RCC_CIR_LSIRDYC ((uint32_t)0x00010000)
#define RCC_CIR_LSERDYC ((uint32_t)0x00020000)
#define RCC_CIR_HSIRDYC ((uint32_t)0x00040000)
#define RCC_CIR_HSERDYC ((uint32_t)0x00080000)
#define RCC_CIR_PLLRDYC ((uint32_t)0x00100000)
#define RCC_CIR_CSSC ((uint32_t)0x00800000)

/* APB2RSTR and APB2ENR share their bit positions */
#define RCC_APB2RSTR_AFIORST ((uint32_t)0x00000001)   /* APB2RSTR[0]: AFIORST */
#define RCC_APB2RSTR_IOPARST ((uint32_t)0x00000004)   /* APB2RSTR[2]: IOPARST */
#define RCC_APB2RSTR_IOPBRST ((uint32_t)0x00000008)   /* APB2RSTR[3]: IOPBRST */
#define RCC_APB2RSTR_IOPCRST ((uint32_t)0x00000010)   /* APB2RSTR[4]: IOPCRST */
#define RCC_APB2RSTR_IOPDRST ((uint32_t)0x00000020)   /* APB2RSTR[5]: IOPDRST */
#define RCC_APB2RSTR_ADC1RST ((uint32_t)0x00000200)   /* APB2RSTR[9]: ADC1RST */
#define RCC_APB2RSTR_TIM1RST ((uint32_t)0x00000800)   /* APB2RSTR[11]: TIM1RST */
#define RCC_APB2RSTR_SPI1RST ((uint32_t)0x00001000)   /* APB2RSTR[12]: SPI1RST */
#define RCC_APB2RSTR_USART1RST ((uint32_t)0x00004000) /* APB2RSTR[14]: USART1RST */
#define RCC_APB1RSTR_TIM2RST ((uint32_t)0x00000001)   /* APB1RSTR[0]: TIM2RST */
#define RCC_APB1RSTR_USART2RST ((uint32_t)0x00020000) /* APB1RSTR[17]: USART2RST */
#define RCC_APB1RSTR_I2C1RST ((uint32_t)0x00200000)   /* APB1RSTR[21]: I2C1RST */
#define RCC_APB1RSTR_I2C2RST ((uint32_t)0x00400000)   /* APB1RSTR[22]: I2C2RST */

#define RCC_AHBENR_DMA1EN ((uint32_t)0x00000001)  /* AHBENR[0]: DMA1EN */
#define RCC_AHBENR_SRAMEN ((uint32_t)0x00000004)  /* AHBENR[2]: SRAMEN */
#define RCC_AHBENR_FLITFEN ((uint32_t)0x00000010) /* AHBENR[4]: FLITFEN */
#define RCC_AHBENR_CRCEN ((uint32_t)0x00000040)   /* AHBENR[6]: CRCEN */

#define RCC_APB2ENR_AFIOEN ((uint32_t)0x00000001)   /* APB2ENR[0]: AFIOEN */
#define RCC_APB2ENR_IOPAEN ((uint32_t)0x00000004)   /* APB2ENR[2]: IOPAEN */
#define RCC_APB2ENR_IOPBEN ((uint32_t)0x00000008)   /* APB2ENR[3]: IOPBEN */
#define RCC_APB2ENR_IOPCEN ((uint32_t)0x00000010)   /* APB2ENR[4]: IOPCEN */
#define RCC_APB2ENR_IOPDEN ((uint32_t)0x00000020)   /* APB2ENR[5]: IOPDEN */
#define RCC_APB2ENR_IOPEEN ((uint32_t)0x00000040)   /* APB2ENR[6]: IOPEEN */
#define RCC_APB2ENR_ADC1EN ((uint32_t)0x00000200)   /* APB2ENR[9]: ADC1EN */
#define RCC_APB2ENR_ADC2EN ((uint32_t)0x00000400)   /* APB2ENR[10]: ADC2EN */
#define RCC_APB2ENR_TIM1EN ((uint32_t)0x00000800)   /* APB2ENR[11]: TIM1EN */
#define RCC_APB2ENR_SPI1EN ((uint32_t)0x00001000)   /* APB2ENR[12]: SPI1EN */
#define RCC_APB2ENR_USART1EN ((uint32_t)0x00004000) /* APB2ENR[14]: USART1EN */

#define RCC_APB1ENR_TIM2EN ((uint32_t)0x00000001)   /* APB1ENR[0]: TIM2EN */
#define RCC_APB1ENR_TIM3EN ((uint32_t)0x00000002)   /* APB1ENR[1]: TIM3EN */
#define RCC_APB1ENR_TIM4EN ((uint32_t)0x00000004)   /* APB1ENR[2]: TIM4EN */
#define RCC_APB1ENR_WWDGEN ((uint32_t)0x00000800)   /* APB1ENR[11]: WWDGEN */
#define RCC_APB1ENR_SPI2EN ((uint32_t)0x00004000)   /* APB1ENR[14]: SPI2EN */
#define RCC_APB1ENR_USART2EN ((uint32_t)0x00020000) /* APB1ENR[17]: USART2EN */
#define RCC_APB1ENR_USART3EN ((uint32_t)0x00040000) /* APB1ENR[18]: USART3EN */
#define RCC_APB1ENR_I2C1EN ((uint32_t)0x00200000)   /* APB1ENR[21]: I2C1EN */
#define RCC_APB1ENR_I2C2EN ((uint32_t)0x00400000)   /* APB1ENR[22]: I2C2EN */
#define RCC_APB1ENR_USBEN ((uint32_t)0x00800000)    /* APB1ENR[23]: USBEN */
#define RCC_APB1ENR_CAN1EN ((uint32_t)0x02000000)   /* APB1ENR[25]: CANEN */
#define RCC_APB1ENR_BKPEN ((uint32_t)0x08000000)    /* APB1ENR[27]: BKPEN */
#define RCC_APB1ENR_PWREN ((uint32_t)0x10000000)    /* APB1ENR[28]: PWREN */

#define RCC_BDCR_LSEON ((uint32_t)0x00000001)  /* BDCR[0]: LSEON */
#define RCC_BDCR_LSERDY ((uint32_t)0x00000002) /* BDCR[1]: LSERDY */
#define RCC_BDCR_LSEBYP ((uint32_t)0x00000004) /* BDCR[2]: LSEBYP */
#define RCC_BDCR_RTCSEL ((uint32_t)0x00000300) /* BDCR[9:8]: RTCSEL */
#define RCC_BDCR_RTCSEL_LSE ((uint32_t)0x00000100)
#define RCC_BDCR_RTCSEL_LSI ((uint32_t)0x00000200)
#define RCC_BDCR_RTCSEL_HSE ((uint32_t)0x00000300)
#define RCC_BDCR_RTCEN ((uint32_t)0x00008000) /* BDCR[15]: RTCEN */
#define RCC_BDCR_BDRST ((uint32_t)0x00010000) /* BDCR[16]: BDRST */

#define RCC_CSR_LSION ((uint32_t)0x00000001)    /* CSR[0]: LSION */
#define RCC_CSR_LSIRDY ((uint32_t)0x00000002)   /* CSR[1]: LSIRDY */
#define RCC_CSR_RMVF ((uint32_t)0x01000000)     /* CSR[24]: RMVF */
#define RCC_CSR_PINRSTF ((uint32_t)0x04000000)  /* CSR[26]: PINRSTF */
#define RCC_CSR_PORRSTF ((uint32_t)0x08000000)  /* CSR[27]: PORRSTF */
#define RCC_CSR_SFTRSTF ((uint32_t)0x10000000)  /* CSR[28]: SFTRSTF */
#define RCC_CSR_IWDGRSTF ((uint32_t)0x20000000) /* CSR[29]: IWDGRSTF */
#define RCC_CSR_WWDGRSTF ((uint32_t)0x40000000) /* CSR[30]: WWDGRSTF */
#define RCC_CSR_LPWRRSTF ((uint32_t)0x80000000) /* CSR[31]: LPWRRSTF */

/* ---- FLASH interface ----------------------------------------------------- */
typedef struct {
  __IO uint32_t ACR;     /* 0x00 access control */
  __IO uint32_t KEYR;    /* 0x04 key */
  __IO uint32_t OPTKEYR; /* 0x08 option byte key */
  __IO uint32_t SR;      /* 0x0C status */
  __IO uint32_t CR;      /* 0x10 control */
  __IO uint32_t AR;      /* 0x14 address */
  __IO uint32_t RESERVED;
  __IO uint32_t OBR;  /* 0x1C option byte */
  __IO uint32_t WRPR; /* 0x20 write protection */
} FLASH_TypeDef;
REGISTER_AT(FLASH_TypeDef, WRPR, 0x20);

#define FLASH_ACR_LATENCY ((uint32_t)0x00000007)   /* ACR[2:0]: LATENCY */
#define FLASH_ACR_LATENCY_0 ((uint32_t)0x00000000) /* zero wait states, up to 24 MHz */
#define FLASH_ACR_LATENCY_1 ((uint32_t)0x00000001) /* one wait state, 24 to 48 MHz */
#define FLASH_ACR_LATENCY_2 ((uint32_t)0x00000002) /* two wait states, 48 to 72 MHz */
#define FLASH_ACR_HLFCYA ((uint32_t)0x00000008)    /* ACR[3]: HLFCYA */
#define FLASH_ACR_PRFTBE ((uint32_t)0x00000010)    /* ACR[4]: PRFTBE */
#define FLASH_ACR_PRFTBS ((uint32_t)0x00000020)    /* ACR[5]: PRFTBS */
#define FLASH_KEY1 ((uint32_t)0x45670123)          /* KEYR: the two keys, in turn */
#define FLASH_KEY2 ((uint32_t)0xCDEF89AB)
#define FLASH_SR_BSY ((uint32_t)0x00000001)      /* SR[0]: BSY */
#define FLASH_SR_PGERR ((uint32_t)0x00000004)    /* SR[2]: PGERR */
#define FLASH_SR_WRPRTERR ((uint32_t)0x00000010) /* SR[4]: WRPRTERR */
#define FLASH_SR_EOP ((uint32_t)0x00000020)      /* SR[5]: EOP */
#define FLASH_CR_PG ((uint32_t)0x00000001)       /* CR[0]: PG */
#define FLASH_CR_PER ((uint32_t)0x00000002)      /* CR[1]: PER */
#define FLASH_CR_MER ((uint32_t)0x00000004)      /* CR[2]: MER */
#define FLASH_CR_OPTPG ((uint32_t)0x00000010)    /* CR[4]: OPTPG */
#define FLASH_CR_OPTER ((uint32_t)0x00000020)    /* CR[5]: OPTER */
#define FLASH_CR_STRT ((uint32_t)0x00000040)     /* CR[6]: STRT */
#define FLASH_CR_LOCK ((uint32_t)0x00000080)     /* CR[7]: LOCK */
#define FLASH_CR_EOPIE ((uint32_t)0x00001000)    /* CR[12]: EOPIE */

/* ---- CRC calculation unit ------------------------------------------------ */
typedef struct {
  __IO uint32_t DR; /* 0x00 data */
  __IO uint8_t IDR; /* 0x04 independent data, 8 bits */
  uint8_t RESERVED0;
  uint16_t RESERVED1;
  __IO uint32_t CR; /* 0x08 control */
} CRC_TypeDef;
REGISTER_AT(CRC_TypeDef, IDR, 0x04);
REGISTER_AT(CRC_TypeDef, CR, 0x08);

#define CRC_CR_RESET ((uint32_t)0x00000001) /* CR[0]: RESET */

/* ---- Power control ------------------------------------------------------- */
typedef struct {
  __IO uint32_t CR;  /* 0x00 control */
  __IO uint32_t CSR; /* 0x04 control and status */
} PWR_TypeDef;

#define PWR_CR_LPDS ((uint32_t)0x00000001)  /* CR[0]: LPDS */
#define PWR_CR_PDDS ((uint32_t)0x00000002)  /* CR[1]: PDDS */
#define PWR_CR_CWUF ((uint32_t)0x00000004)  /* CR[2]: CWUF */
#define PWR_CR_CSBF ((uint32_t)0x00000008)  /* CR[3]: CSBF */
#define PWR_CR_PVDE ((uint32_t)0x00000010)  /* CR[4]: PVDE */
#define PWR_CR_PLS ((uint32_t)0x000000E0)   /* CR[7:5]: PLS */
#define PWR_CR_DBP ((uint32_t)0x00000100)   /* CR[8]: DBP */
#define PWR_CSR_WUF ((uint32_t)0x00000001)  /* CSR[0]: WUF */
#define PWR_CSR_SBF ((uint32_t)0x00000002)  /* CSR[1]: SBF */
#define PWR_CSR_PVDO ((uint32_t)0x00000004) /* CSR[2]: PVDO */
#define PWR_CSR_EWUP ((uint32_t)0x00000100) /* CSR[8]: EWUP */

/* ---- Backup registers ---------------------------------------------------- */
typedef struct {
  uint32_t RESERVED0;
  __IO uint32_t DR1; /* 0x04 data, 16 bits each, DR1 to DR10 */
  __IO uint32_t DR2;
  __IO uint32_t DR3;
  __IO uint32_t DR4;
  __IO uint32_t DR5;
  __IO uint32_t DR6;
  __IO uint32_t DR7;
  __IO uint32_t DR8;
  __IO uint32_t DR9;
  __IO uint32_t DR10;
  __IO uint32_t RTCCR; /* 0x2C RTC clock calibration */
  __IO uint32_t CR;    /* 0x30 control (tamper pin) */
  __IO uint32_t CSR;   /* 0x34 control and status */
} BKP_TypeDef;
REGISTER_AT(BKP_TypeDef, DR1, 0x04);
REGISTER_AT(BKP_TypeDef, RTCCR, 0x2C);
REGISTER_AT(BKP_TypeDef, CSR, 0x34);

#define BKP_CR_TPE ((uint32_t)0x00000001)   /* CR[0]: TPE */
#define BKP_CR_TPAL ((uint32_t)0x00000002)  /* CR[1]: TPAL */
#define BKP_CSR_CTE ((uint32_t)0x00000001)  /* CSR[0]: CTE */
#define BKP_CSR_CTI ((uint32_t)0x00000002)  /* CSR[1]: CTI */
#define BKP_CSR_TPIE ((uint32_t)0x00000004) /* CSR[2]: TPIE */
#define BKP_CSR_TEF ((uint32_t)0x00000100)  /* CSR[8]: TEF */
#define BKP_CSR_TIF ((uint32_t)0x00000200)  /* CSR[9]: TIF */

/* ---- Real-time clock ----------------------------------------------------- */
typedef struct {
  __IO uint32_t CRH;  /* 0x00 control high: interrupt enables */
  __IO uint32_t CRL;  /* 0x04 control low: flags, configuration mode */
  __IO uint32_t PRLH; /* 0x08 prescaler load, PRL[19:16] */
  __IO uint32_t PRLL; /* 0x0C PRL[15:0] */
  __IO uint32_t DIVH; /* 0x10 prescaler divider */
  __IO uint32_t DIVL; /* 0x14 */
  __IO uint32_t CNTH; /* 0x18 counter, CNT[31:16] */
  __IO uint32_t CNTL; /* 0x1C CNT[15:0] */
  __IO uint32_t ALRH; /* 0x20 alarm, ALR[31:16] */
  __IO uint32_t ALRL; /* 0x24 ALR[15:0] */
} RTC_TypeDef;
REGISTER_AT(RTC_TypeDef, ALRL, 0x24);

#define RTC_CRH_SECIE ((uint32_t)0x00000001) /* CRH[0]: SECIE */
#define RTC_CRH_ALRIE ((uint32_t)0x00000002) /* CRH[1]: ALRIE */
#define RTC_CRH_OWIE ((uint32_t)0x00000004)  /* CRH[2]: OWIE */
#define RTC_CRL_SECF ((uint32_t)0x00000001)  /* CRL[0]: SECF */
#define RTC_CRL_ALRF ((uint32_t)0x00000002)  /* CRL[1]: ALRF */
#define RTC_CRL_OWF ((uint32_t)0x00000004)   /* CRL[2]: OWF */
#define RTC_CRL_RSF ((uint32_t)0x00000008)   /* CRL[3]: RSF */
#define RTC_CRL_CNF ((uint32_t)0x00000010)   /* CRL[4]: CNF */
#define RTC_CRL_RTOFF ((uint32_t)0x00000020) /* CRL[5]: RTOFF */

/* ---- Independent watchdog ------------------------------------------------ */
typedef struct {
  __IO uint32_t KR;  /* 0x00 key: 0x5555 unlocks PR and RLR, 0xAAAA reloads, 0xCCCC starts */
  __IO uint32_t PR;  /* 0x04 prescaler, 4 << PR[2:0] */
  __IO uint32_t RLR; /* 0x08 reload, 12 bits */
  __IO uint32_t SR;  /* 0x0C status */
} IWDG_TypeDef;
REGISTER_AT(IWDG_TypeDef, SR, 0x0C);

#define IWDG_KR_KEY ((uint32_t)0x0000FFFF) /* KR[15:0]: KEY */
#define IWDG_PR_PR ((uint32_t)0x00000007)  /* PR[2:0]: PR */
#define IWDG_RLR_RL ((uint32_t)0x00000FFF) /* RLR[11:0]: RL */
#define IWDG_SR_PVU ((uint32_t)0x00000001) /* SR[0]: PVU */
#define IWDG_SR_RVU ((uint32_t)0x00000002) /* SR[1]: RVU */

/* ---- Window watchdog ----------------------------------------------------- */
typedef struct {
  __IO uint32_t CR;  /* 0x00 control */
  __IO uint32_t CFR; /* 0x04 configuration */
  __IO uint32_t SR;  /* 0x08 status */
} WWDG_TypeDef;

#define WWDG_CR_T ((uint32_t)0x0000007F)      /* CR[6:0]: T, the counter */
#define WWDG_CR_WDGA ((uint32_t)0x00000080)   /* CR[7]: WDGA */
#define WWDG_CFR_W ((uint32_t)0x0000007F)     /* CFR[6:0]: W, the window */
#define WWDG_CFR_WDGTB ((uint32_t)0x00000180) /* CFR[8:7]: WDGTB */
#define WWDG_CFR_WDGTB0 ((uint32_t)0x00000080)
#define WWDG_CFR_WDGTB1 ((uint32_t)0x00000100)
#define WWDG_CFR_EWI ((uint32_t)0x00000200) /* CFR[9]: EWI */
#define WWDG_SR_EWIF ((uint32_t)0x00000001) /* SR[0]: EWIF */

/* ---- GPIO ---------------------------------------------------------------- */
typedef struct {
  __IO uint32_t CRL;  /* 0x00 configuration, pins 0-7 */
  __IO uint32_t CRH;  /* 0x04 configuration, pins 8-15 */
  __IO uint32_t IDR;  /* 0x08 input data */
  __IO uint32_t ODR;  /* 0x0C output data */
  __IO uint32_t BSRR; /* 0x10 bit set (low half) / reset (high half) */
  __IO uint32_t BRR;  /* 0x14 bit reset */
  __IO uint32_t LCKR; /* 0x18 configuration lock */
} GPIO_TypeDef;
REGISTER_AT(GPIO_TypeDef, LCKR, 0x18);

/* A pin's nibble in CRL (pins 0-7) or CRH (pins 8-15): CNF[1:0] MODE[1:0].
 * MODE 00 input, 01 output 10 MHz, 10 output 2 MHz, 11 output 50 MHz; CNF of
 * an input 00 analog, 01 floating, 10 with pull (ODR picks up or down); of
 * an output 00 push-pull, 01 open-drain, 10 and 11 the same for the
 * alternate function. */
#define GPIO_CRL_MODE0 (3UL << 0U) /* CRL[1:0]: MODE0 */
#define GPIO_CRL_MODE0_0 (1UL << 0U)
#define GPIO_CRL_MODE0_1 (2UL << 0U)
#define GPIO_CRL_CNF0 (3UL << 2U) /* CRL[3:2]: CNF0 */
#define GPIO_CRL_CNF0_0 (1UL << 2U)
#define GPIO_CRL_CNF0_1 (2UL << 2U)
#define GPIO_CRL_MODE1 (3UL << 4U) /* CRL[5:4]: MODE1 */
#define GPIO_CRL_MODE1_0 (1UL << 4U)
#define GPIO_CRL_MODE1_1 (2UL << 4U)
#define GPIO_CRL_CNF1 (3UL << 6U) /* CRL[7:6]: CNF1 */
#define GPIO_CRL_CNF1_0 (1UL << 6U)
#define GPIO_CRL_CNF1_1 (2UL << 6U)
#define GPIO_CRL_MODE2 (3UL << 8U) /* CRL[9:8]: MODE2 */
#define GPIO_CRL_MODE2_0 (1UL << 8U)
#define GPIO_CRL_MODE2_1 (2UL << 8U)
#define GPIO_CRL_CNF2 (3UL << 10U) /* CRL[11:10]: CNF2 */
#define GPIO_CRL_CNF2_0 (1UL << 10U)
#define GPIO_CRL_CNF2_1 (2UL << 10U)
#define GPIO_CRL_MODE3 (3UL << 12U) /* CRL[13:12]: MODE3 */
#define GPIO_CRL_MODE3_0 (1UL << 12U)
#define GPIO_CRL_MODE3_1 (2UL << 12U)
#define GPIO_CRL_CNF3 (3UL << 14U) /* CRL[15:14]: CNF3 */
#define GPIO_CRL_CNF3_0 (1UL << 14U)
#define GPIO_CRL_CNF3_1 (2UL << 14U)
#define GPIO_CRL_MODE4 (3UL << 16U) /* CRL[17:16]: MODE4 */
#define GPIO_CRL_MODE4_0 (1UL << 16U)
#define GPIO_CRL_MODE4_1 (2UL << 16U)
#define GPIO_CRL_CNF4 (3UL << 18U) /* CRL[19:18]: CNF4 */
#define GPIO_CRL_CNF4_0 (1UL << 18U)
#define GPIO_CRL_CNF4_1 (2UL << 18U)
#define GPIO_CRL_MODE5 (3UL << 20U) /* CRL[21:20]: MODE5 */
#define GPIO_CRL_MODE5_0 (1UL << 20U)
#define GPIO_CRL_MODE5_1 (2UL << 20U)
#define GPIO_CRL_CNF5 (3UL << 22U) /* CRL[23:22]: CNF5 */
#define GPIO_CRL_CNF5_0 (1UL << 22U)
#define GPIO_CRL_CNF5_1 (2UL << 22U)
#define GPIO_CRL_MODE6 (3UL << 24U) /* CRL[25:24]: MODE6 */
#define GPIO_CRL_MODE6_0 (1UL << 24U)
#define GPIO_CRL_MODE6_1 (2UL << 24U)
#define GPIO_CRL_CNF6 (3UL << 26U) /* CRL[27:26]: CNF6 */
#define GPIO_CRL_CNF6_0 (1UL << 26U)
#define GPIO_CRL_CNF6_1 (2UL << 26U)
#define GPIO_CRL_MODE7 (3UL << 28U) /* CRL[29:28]: MODE7 */
#define GPIO_CRL_MODE7_0 (1UL << 28U)
#define GPIO_CRL_MODE7_1 (2UL << 28U)
#define GPIO_CRL_CNF7 (3UL << 30U) /* CRL[31:30]: CNF7 */
#define GPIO_CRL_CNF7_0 (1UL << 30U)
#define GPIO_CRL_CNF7_1 (2UL << 30U)
#define GPIO_CRH_MODE8 (3UL << 0U) /* CRH[1:0]: MODE8 */
#define GPIO_CRH_MODE8_0 (1UL << 0U)
#define GPIO_CRH_MODE8_1 (2UL << 0U)
#define GPIO_CRH_CNF8 (3UL << 2U) /* CRH[3:2]: CNF8 */
#define GPIO_CRH_CNF8_0 (1UL << 2U)
#define GPIO_CRH_CNF8_1 (2UL << 2U)
#define GPIO_CRH_MODE9 (3UL << 4U) /* CRH[5:4]: MODE9 */
#define GPIO_CRH_MODE9_0 (1UL << 4U)
#define GPIO_CRH_MODE9_1 (2UL << 4U)
#define GPIO_CRH_CNF9 (3UL << 6U) /* CRH[7:6]: CNF9 */
#define GPIO_CRH_CNF9_0 (1UL << 6U)
#define GPIO_CRH_CNF9_1 (2UL << 6U)
#define GPIO_CRH_MODE10 (3UL << 8U) /* CRH[9:8]: MODE10 */
#define GPIO_CRH_MODE10_0 (1UL << 8U)
#define GPIO_CRH_MODE10_1 (2UL << 8U)
#define GPIO_CRH_CNF10 (3UL << 10U) /* CRH[11:10]: CNF10 */
#define GPIO_CRH_CNF10_0 (1UL << 10U)
#define GPIO_CRH_CNF10_1 (2UL << 10U)
#define GPIO_CRH_MODE11 (3UL << 12U) /* CRH[13:12]: MODE11 */
#define GPIO_CRH_MODE11_0 (1UL << 12U)
#define GPIO_CRH_MODE11_1 (2UL << 12U)
#define GPIO_CRH_CNF11 (3UL << 14U) /* CRH[15:14]: CNF11 */
#define GPIO_CRH_CNF11_0 (1UL << 14U)
#define GPIO_CRH_CNF11_1 (2UL << 14U)
#define GPIO_CRH_MODE12 (3UL << 16U) /* CRH[17:16]: MODE12 */
#define GPIO_CRH_MODE12_0 (1UL << 16U)
#define GPIO_CRH_MODE12_1 (2UL << 16U)
#define GPIO_CRH_CNF12 (3UL << 18U) /* CRH[19:18]: CNF12 */
#define GPIO_CRH_CNF12_0 (1UL << 18U)
#define GPIO_CRH_CNF12_1 (2UL << 18U)
#define GPIO_CRH_MODE13 (3UL << 20U) /* CRH[21:20]: MODE13 */
#define GPIO_CRH_MODE13_0 (1UL << 20U)
#define GPIO_CRH_MODE13_1 (2UL << 20U)
#define GPIO_CRH_CNF13 (3UL << 22U) /* CRH[23:22]: CNF13 */
#define GPIO_CRH_CNF13_0 (1UL << 22U)
#define GPIO_CRH_CNF13_1 (2UL << 22U)
#define GPIO_CRH_MODE14 (3UL << 24U) /* CRH[25:24]: MODE14 */
#define GPIO_CRH_MODE14_0 (1UL << 24U)
#define GPIO_CRH_MODE14_1 (2UL << 24U)
#define GPIO_CRH_CNF14 (3UL << 26U) /* CRH[27:26]: CNF14 */
#define GPIO_CRH_CNF14_0 (1UL << 26U)
#define GPIO_CRH_CNF14_1 (2UL << 26U)
#define GPIO_CRH_MODE15 (3UL << 28U) /* CRH[29:28]: MODE15 */
#define GPIO_CRH_MODE15_0 (1UL << 28U)
#define GPIO_CRH_MODE15_1 (2UL << 28U)
#define GPIO_CRH_CNF15 (3UL << 30U) /* CRH[31:30]: CNF15 */
#define GPIO_CRH_CNF15_0 (1UL << 30U)
#define GPIO_CRH_CNF15_1 (2UL << 30U)
#define GPIO_IDR_IDR0 (1UL << 0U)
#define GPIO_IDR_IDR1 (1UL << 1U)
#define GPIO_IDR_IDR2 (1UL << 2U)
#define GPIO_IDR_IDR3 (1UL << 3U)
#define GPIO_IDR_IDR4 (1UL << 4U)
#define GPIO_IDR_IDR5 (1UL << 5U)
#define GPIO_IDR_IDR6 (1UL << 6U)
#define GPIO_IDR_IDR7 (1UL << 7U)
#define GPIO_IDR_IDR8 (1UL << 8U)
#define GPIO_IDR_IDR9 (1UL << 9U)
#define GPIO_IDR_IDR10 (1UL << 10U)
#define GPIO_IDR_IDR11 (1UL << 11U)
#define GPIO_IDR_IDR12 (1UL << 12U)
#define GPIO_IDR_IDR13 (1UL << 13U)
#define GPIO_IDR_IDR14 (1UL << 14U)
#define GPIO_IDR_IDR15 (1UL << 15U)
#define GPIO_ODR_ODR0 (1UL << 0U)
#define GPIO_ODR_ODR1 (1UL << 1U)
#define GPIO_ODR_ODR2 (1UL << 2U)
#define GPIO_ODR_ODR3 (1UL << 3U)
#define GPIO_ODR_ODR4 (1UL << 4U)
#define GPIO_ODR_ODR5 (1UL << 5U)
#define GPIO_ODR_ODR6 (1UL << 6U)
#define GPIO_ODR_ODR7 (1UL << 7U)
#define GPIO_ODR_ODR8 (1UL << 8U)
#define GPIO_ODR_ODR9 (1UL << 9U)
#define GPIO_ODR_ODR10 (1UL << 10U)
#define GPIO_ODR_ODR11 (1UL << 11U)
#define GPIO_ODR_ODR12 (1UL << 12U)
#define GPIO_ODR_ODR13 (1UL << 13U)
#define GPIO_ODR_ODR14 (1UL << 14U)
#define GPIO_ODR_ODR15 (1UL << 15U)
#define GPIO_BSRR_BS0 (1UL << 0U)   /* BSRR[0]: BS0 */
#define GPIO_BSRR_BS1 (1UL << 1U)   /* BSRR[1]: BS1 */
#define GPIO_BSRR_BS2 (1UL << 2U)   /* BSRR[2]: BS2 */
#define GPIO_BSRR_BS3 (1UL << 3U)   /* BSRR[3]: BS3 */
#define GPIO_BSRR_BS4 (1UL << 4U)   /* BSRR[4]: BS4 */
#define GPIO_BSRR_BS5 (1UL << 5U)   /* BSRR[5]: BS5 */
#define GPIO_BSRR_BS6 (1UL << 6U)   /* BSRR[6]: BS6 */
#define GPIO_BSRR_BS7 (1UL << 7U)   /* BSRR[7]: BS7 */
#define GPIO_BSRR_BS8 (1UL << 8U)   /* BSRR[8]: BS8 */
#define GPIO_BSRR_BS9 (1UL << 9U)   /* BSRR[9]: BS9 */
#define GPIO_BSRR_BS10 (1UL << 10U) /* BSRR[10]: BS10 */
#define GPIO_BSRR_BS11 (1UL << 11U) /* BSRR[11]: BS11 */
#define GPIO_BSRR_BS12 (1UL << 12U) /* BSRR[12]: BS12 */
#define GPIO_BSRR_BS13 (1UL << 13U) /* BSRR[13]: BS13 */
#define GPIO_BSRR_BS14 (1UL << 14U) /* BSRR[14]: BS14 */
#define GPIO_BSRR_BS15 (1UL << 15U) /* BSRR[15]: BS15 */
#define GPIO_BSRR_BR0 (1UL << 16U)  /* BSRR[16]: BR0 */
#define GPIO_BSRR_BR1 (1UL << 17U)  /* BSRR[17]: BR1 */
#define GPIO_BSRR_BR2 (1UL << 18U)  /* BSRR[18]: BR2 */
#define GPIO_BSRR_BR3 (1UL << 19U)  /* BSRR[19]: BR3 */
#define GPIO_BSRR_BR4 (1UL << 20U)  /* BSRR[20]: BR4 */
#define GPIO_BSRR_BR5 (1UL << 21U)  /* BSRR[21]: BR5 */
#define GPIO_BSRR_BR6 (1UL << 22U)  /* BSRR[22]: BR6 */
#define GPIO_BSRR_BR7 (1UL << 23U)  /* BSRR[23]: BR7 */
#define GPIO_BSRR_BR8 (1UL << 24U)  /* BSRR[24]: BR8 */
#define GPIO_BSRR_BR9 (1UL << 25U)  /* BSRR[25]: BR9 */
#define GPIO_BSRR_BR10 (1UL << 26U) /* BSRR[26]: BR10 */
#define GPIO_BSRR_BR11 (1UL << 27U) /* BSRR[27]: BR11 */
#define GPIO_BSRR_BR12 (1UL << 28U) /* BSRR[28]: BR12 */
#define GPIO_BSRR_BR13 (1UL << 29U) /* BSRR[29]: BR13 */
#define GPIO_BSRR_BR14 (1UL << 30U) /* BSRR[30]: BR14 */
#define GPIO_BSRR_BR15 (1UL << 31U) /* BSRR[31]: BR15 */
#define GPIO_BRR_BR0 (1UL << 0U)
#define GPIO_BRR_BR1 (1UL << 1U)
#define GPIO_BRR_BR2 (1UL << 2U)
#define GPIO_BRR_BR3 (1UL << 3U)
#define GPIO_BRR_BR4 (1UL << 4U)
#define GPIO_BRR_BR5 (1UL << 5U)
#define GPIO_BRR_BR6 (1UL << 6U)
#define GPIO_BRR_BR7 (1UL << 7U)
#define GPIO_BRR_BR8 (1UL << 8U)
#define GPIO_BRR_BR9 (1UL << 9U)
#define GPIO_BRR_BR10 (1UL << 10U)
#define GPIO_BRR_BR11 (1UL << 11U)
#define GPIO_BRR_BR12 (1UL << 12U)
#define GPIO_BRR_BR13 (1UL << 13U)
#define GPIO_BRR_BR14 (1UL << 14U)
#define GPIO_BRR_BR15 (1UL << 15U)
#define GPIO_LCKR_LCKK ((uint32_t)0x00010000) /* LCKR[16]: LCKK */

/* ---- Alternate-function I/O ---------------------------------------------- */
typedef struct {
  __IO uint32_t EVCR;      /* 0x00 event control */
  __IO uint32_t MAPR;      /* 0x04 remap and debug I/O configuration */
  __IO uint32_t EXTICR[4]; /* 0x08 EXTICR1-EXTICR4: the port of each EXTI line */
  uint32_t RESERVED0;
  __IO uint32_t MAPR2; /* 0x1C */
} AFIO_TypeDef;
REGISTER_AT(AFIO_TypeDef, EXTICR, 0x08);
REGISTER_AT(AFIO_TypeDef, MAPR2, 0x1C);

#define AFIO_EVCR_PIN ((uint32_t)0x0000000F)  /* EVCR[3:0]: PIN */
#define AFIO_EVCR_PORT ((uint32_t)0x00000070) /* EVCR[6:4]: PORT */
#define AFIO_EVCR_EVOE ((uint32_t)0x00000080) /* EVCR[7]: EVOE */

#define AFIO_MAPR_SPI1_REMAP ((uint32_t)0x00000001)   /* MAPR[0]: SPI1_REMAP */
#define AFIO_MAPR_I2C1_REMAP ((uint32_t)0x00000002)   /* MAPR[1]: I2C1_REMAP */
#define AFIO_MAPR_USART1_REMAP ((uint32_t)0x00000004) /* MAPR[2]: USART1_REMAP */
#define AFIO_MAPR_USART2_REMAP ((uint32_t)0x00000008) /* MAPR[3]: USART2_REMAP */
#define AFIO_MAPR_USART3_REMAP ((uint32_t)0x00000030) /* MAPR[5:4]: USART3_REMAP */
#define AFIO_MAPR_USART3_REMAP_PARTIALREMAP ((uint32_t)0x00000010)
#define AFIO_MAPR_USART3_REMAP_FULLREMAP ((uint32_t)0x00000030)
#define AFIO_MAPR_TIM1_REMAP ((uint32_t)0x000000C0) /* MAPR[7:6]: TIM1_REMAP */
#define AFIO_MAPR_TIM1_REMAP_PARTIALREMAP ((uint32_t)0x00000040)
#define AFIO_MAPR_TIM1_REMAP_FULLREMAP ((uint32_t)0x000000C0)
#define AFIO_MAPR_TIM2_REMAP ((uint32_t)0x00000300) /* MAPR[9:8]: TIM2_REMAP */
#define AFIO_MAPR_TIM2_REMAP_PARTIALREMAP1 ((uint32_t)0x00000100)
#define AFIO_MAPR_TIM2_REMAP_PARTIALREMAP2 ((uint32_t)0x00000200)
#define AFIO_MAPR_TIM2_REMAP_FULLREMAP ((uint32_t)0x00000300)
#define AFIO_MAPR_TIM3_REMAP ((uint32_t)0x00000C00) /* MAPR[11:10]: TIM3_REMAP */
#define AFIO_MAPR_TIM3_REMAP_PARTIALREMAP ((uint32_t)0x00000800)
#define AFIO_MAPR_TIM3_REMAP_FULLREMAP ((uint32_t)0x00000C00)
#define AFIO_MAPR_TIM4_REMAP ((uint32_t)0x00001000) /* MAPR[12]: TIM4_REMAP */
#define AFIO_MAPR_CAN_REMAP ((uint32_t)0x00006000)  /* MAPR[14:13]: CAN_REMAP */
#define AFIO_MAPR_CAN_REMAP_REMAP2 ((uint32_t)0x00004000)
#define AFIO_MAPR_CAN_REMAP_REMAP3 ((uint32_t)0x00006000)
#define AFIO_MAPR_PD01_REMAP ((uint32_t)0x00008000) /* MAPR[15]: PD01_REMAP */
#define AFIO_MAPR_SWJ_CFG ((uint32_t)0x07000000)    /* MAPR[26:24]: SWJ_CFG */
#define AFIO_MAPR_SWJ_CFG_RESET ((uint32_t)0x00000000)
#define AFIO_MAPR_SWJ_CFG_NOJNTRST ((uint32_t)0x01000000)
#define AFIO_MAPR_SWJ_CFG_JTAGDISABLE ((uint32_t)0x02000000) /* serial wire only */
#define AFIO_MAPR_SWJ_CFG_DISABLE ((uint32_t)0x04000000)

/* EXTICRn: a nibble a line, its value the port: 0 A, 1 B, 2 C, 3 D, 4 E */
#define AFIO_EXTICR1_EXTI0 (0xFUL << 0U) /* EXTICR1[3:0]: EXTI0 */
#define AFIO_EXTICR1_EXTI0_PA (0UL << 0U)
#define AFIO_EXTICR1_EXTI0_PB (1UL << 0U)
#define AFIO_EXTICR1_EXTI0_PC (2UL << 0U)
#define AFIO_EXTICR1_EXTI0_PD (3UL << 0U)
#define AFIO_EXTICR1_EXTI0_PE (4UL << 0U)
#define AFIO_EXTICR1_EXTI1 (0xFUL << 4U) /* EXTICR1[7:4]: EXTI1 */
#define AFIO_EXTICR1_EXTI1_PA (0UL << 4U)
#define AFIO_EXTICR1_EXTI1_PB (1UL << 4U)
#define AFIO_EXTICR1_EXTI1_PC (2UL << 4U)
#define AFIO_EXTICR1_EXTI1_PD (3UL << 4U)
#define AFIO_EXTICR1_EXTI1_PE (4UL << 4U)
#define AFIO_EXTICR1_EXTI2 (0xFUL << 8U) /* EXTICR1[11:8]: EXTI2 */
#define AFIO_EXTICR1_EXTI2_PA (0UL << 8U)
#define AFIO_EXTICR1_EXTI2_PB (1UL << 8U)
#define AFIO_EXTICR1_EXTI2_PC (2UL << 8U)
#define AFIO_EXTICR1_EXTI2_PD (3UL << 8U)
#define AFIO_EXTICR1_EXTI2_PE (4UL << 8U)
#define AFIO_EXTICR1_EXTI3 (0xFUL << 12U) /* EXTICR1[15:12]: EXTI3 */
#define AFIO_EXTICR1_EXTI3_PA (0UL << 12U)
#define AFIO_EXTICR1_EXTI3_PB (1UL << 12U)
#define AFIO_EXTICR1_EXTI3_PC (2UL << 12U)
#define AFIO_EXTICR1_EXTI3_PD (3UL << 12U)
#define AFIO_EXTICR1_EXTI3_PE (4UL << 12U)
#define AFIO_EXTICR2_EXTI4 (0xFUL << 0U) /* EXTICR2[3:0]: EXTI4 */
#define AFIO_EXTICR2_EXTI4_PA (0UL << 0U)
#define AFIO_EXTICR2_EXTI4_PB (1UL << 0U)
#define AFIO_EXTICR2_EXTI4_PC (2UL << 0U)
#define AFIO_EXTICR2_EXTI4_PD (3UL << 0U)
#define AFIO_EXTICR2_EXTI4_PE (4UL << 0U)
#define AFIO_EXTICR2_EXTI5 (0xFUL << 4U) /* EXTICR2[7:4]: EXTI5 */
#define AFIO_EXTICR2_EXTI5_PA (0UL << 4U)
#define AFIO_EXTICR2_EXTI5_PB (1UL << 4U)
#define AFIO_EXTICR2_EXTI5_PC (2UL << 4U)
#define AFIO_EXTICR2_EXTI5_PD (3UL << 4U)
#define AFIO_EXTICR2_EXTI5_PE (4UL << 4U)
#define AFIO_EXTICR2_EXTI6 (0xFUL << 8U) /* EXTICR2[11:8]: EXTI6 */
#define AFIO_EXTICR2_EXTI6_PA (0UL << 8U)
#define AFIO_EXTICR2_EXTI6_PB (1UL << 8U)
#define AFIO_EXTICR2_EXTI6_PC (2UL << 8U)
#define AFIO_EXTICR2_EXTI6_PD (3UL << 8U)
#define AFIO_EXTICR2_EXTI6_PE (4UL << 8U)
#define AFIO_EXTICR2_EXTI7 (0xFUL << 12U) /* EXTICR2[15:12]: EXTI7 */
#define AFIO_EXTICR2_EXTI7_PA (0UL << 12U)
#define AFIO_EXTICR2_EXTI7_PB (1UL << 12U)
#define AFIO_EXTICR2_EXTI7_PC (2UL << 12U)
#define AFIO_EXTICR2_EXTI7_PD (3UL << 12U)
#define AFIO_EXTICR2_EXTI7_PE (4UL << 12U)
#define AFIO_EXTICR3_EXTI8 (0xFUL << 0U) /* EXTICR3[3:0]: EXTI8 */
#define AFIO_EXTICR3_EXTI8_PA (0UL << 0U)
#define AFIO_EXTICR3_EXTI8_PB (1UL << 0U)
#define AFIO_EXTICR3_EXTI8_PC (2UL << 0U)
#define AFIO_EXTICR3_EXTI8_PD (3UL << 0U)
#define AFIO_EXTICR3_EXTI8_PE (4UL << 0U)
#define AFIO_EXTICR3_EXTI9 (0xFUL << 4U) /* EXTICR3[7:4]: EXTI9 */
#define AFIO_EXTICR3_EXTI9_PA (0UL << 4U)
#define AFIO_EXTICR3_EXTI9_PB (1UL << 4U)
#define AFIO_EXTICR3_EXTI9_PC (2UL << 4U)
#define AFIO_EXTICR3_EXTI9_PD (3UL << 4U)
#define AFIO_EXTICR3_EXTI9_PE (4UL << 4U)
#define AFIO_EXTICR3_EXTI10 (0xFUL << 8U) /* EXTICR3[11:8]: EXTI10 */
#define AFIO_EXTICR3_EXTI10_PA (0UL << 8U)
#define AFIO_EXTICR3_EXTI10_PB (1UL << 8U)
#define AFIO_EXTICR3_EXTI10_PC (2UL << 8U)
#define AFIO_EXTICR3_EXTI10_PD (3UL << 8U)
#define AFIO_EXTICR3_EXTI10_PE (4UL << 8U)
#define AFIO_EXTICR3_EXTI11 (0xFUL << 12U) /* EXTICR3[15:12]: EXTI11 */
#define AFIO_EXTICR3_EXTI11_PA (0UL << 12U)
#define AFIO_EXTICR3_EXTI11_PB (1UL << 12U)
#define AFIO_EXTICR3_EXTI11_PC (2UL << 12U)
#define AFIO_EXTICR3_EXTI11_PD (3UL << 12U)
#define AFIO_EXTICR3_EXTI11_PE (4UL << 12U)
#define AFIO_EXTICR4_EXTI12 (0xFUL << 0U) /* EXTICR4[3:0]: EXTI12 */
#define AFIO_EXTICR4_EXTI12_PA (0UL << 0U)
#define AFIO_EXTICR4_EXTI12_PB (1UL << 0U)
#define AFIO_EXTICR4_EXTI12_PC (2UL << 0U)
#define AFIO_EXTICR4_EXTI12_PD (3UL << 0U)
#define AFIO_EXTICR4_EXTI12_PE (4UL << 0U)
#define AFIO_EXTICR4_EXTI13 (0xFUL << 4U) /* EXTICR4[7:4]: EXTI13 */
#define AFIO_EXTICR4_EXTI13_PA (0UL << 4U)
#define AFIO_EXTICR4_EXTI13_PB (1UL << 4U)
#define AFIO_EXTICR4_EXTI13_PC (2UL << 4U)
#define AFIO_EXTICR4_EXTI13_PD (3UL << 4U)
#define AFIO_EXTICR4_EXTI13_PE (4UL << 4U)
#define AFIO_EXTICR4_EXTI14 (0xFUL << 8U) /* EXTICR4[11:8]: EXTI14 */
#define AFIO_EXTICR4_EXTI14_PA (0UL << 8U)
#define AFIO_EXTICR4_EXTI14_PB (1UL << 8U)
#define AFIO_EXTICR4_EXTI14_PC (2UL << 8U)
#define AFIO_EXTICR4_EXTI14_PD (3UL << 8U)
#define AFIO_EXTICR4_EXTI14_PE (4UL << 8U)
#define AFIO_EXTICR4_EXTI15 (0xFUL << 12U) /* EXTICR4[15:12]: EXTI15 */
#define AFIO_EXTICR4_EXTI15_PA (0UL << 12U)
#define AFIO_EXTICR4_EXTI15_PB (1UL << 12U)
#define AFIO_EXTICR4_EXTI15_PC (2UL << 12U)
#define AFIO_EXTICR4_EXTI15_PD (3UL << 12U)
#define AFIO_EXTICR4_EXTI15_PE (4UL << 12U)

/* ---- External interrupt and event controller ----------------------------- */
typedef struct {
  __IO uint32_t IMR;   /* 0x00 interrupt mask */
  __IO uint32_t EMR;   /* 0x04 event mask */
  __IO uint32_t RTSR;  /* 0x08 rising trigger selection */
  __IO uint32_t FTSR;  /* 0x0C falling trigger selection */
  __IO uint32_t SWIER; /* 0x10 software interrupt event */
  __IO uint32_t PR;    /* 0x14 pending, rc_w1 */
} EXTI_TypeDef;
REGISTER_AT(EXTI_TypeDef, PR, 0x14);

/* Lines 0-15 the pins, 16 PVD, 17 the RTC alarm, 18 USB wakeup. */
#define EXTI_IMR_MR0 (1UL << 0U)        /* IMR[0]: MR0 */
#define EXTI_IMR_MR1 (1UL << 1U)        /* IMR[1]: MR1 */
#define EXTI_IMR_MR2 (1UL << 2U)        /* IMR[2]: MR2 */
#define EXTI_IMR_MR3 (1UL << 3U)        /* IMR[3]: MR3 */
#define EXTI_IMR_MR4 (1UL << 4U)        /* IMR[4]: MR4 */
#define EXTI_IMR_MR5 (1UL << 5U)        /* IMR[5]: MR5 */
#define EXTI_IMR_MR6 (1UL << 6U)        /* IMR[6]: MR6 */
#define EXTI_IMR_MR7 (1UL << 7U)        /* IMR[7]: MR7 */
#define EXTI_IMR_MR8 (1UL << 8U)        /* IMR[8]: MR8 */
#define EXTI_IMR_MR9 (1UL << 9U)        /* IMR[9]: MR9 */
#define EXTI_IMR_MR10 (1UL << 10U)      /* IMR[10]: MR10 */
#define EXTI_IMR_MR11 (1UL << 11U)      /* IMR[11]: MR11 */
#define EXTI_IMR_MR12 (1UL << 12U)      /* IMR[12]: MR12 */
#define EXTI_IMR_MR13 (1UL << 13U)      /* IMR[13]: MR13 */
#define EXTI_IMR_MR14 (1UL << 14U)      /* IMR[14]: MR14 */
#define EXTI_IMR_MR15 (1UL << 15U)      /* IMR[15]: MR15 */
#define EXTI_IMR_MR16 (1UL << 16U)      /* IMR[16]: MR16 */
#define EXTI_IMR_MR17 (1UL << 17U)      /* IMR[17]: MR17 */
#define EXTI_IMR_MR18 (1UL << 18U)      /* IMR[18]: MR18 */
#define EXTI_EMR_MR0 (1UL << 0U)        /* EMR[0]: MR0 */
#define EXTI_EMR_MR1 (1UL << 1U)        /* EMR[1]: MR1 */
#define EXTI_EMR_MR2 (1UL << 2U)        /* EMR[2]: MR2 */
#define EXTI_EMR_MR3 (1UL << 3U)        /* EMR[3]: MR3 */
#define EXTI_EMR_MR4 (1UL << 4U)        /* EMR[4]: MR4 */
#define EXTI_EMR_MR5 (1UL << 5U)        /* EMR[5]: MR5 */
#define EXTI_EMR_MR6 (1UL << 6U)        /* EMR[6]: MR6 */
#define EXTI_EMR_MR7 (1UL << 7U)        /* EMR[7]: MR7 */
#define EXTI_EMR_MR8 (1UL << 8U)        /* EMR[8]: MR8 */
#define EXTI_EMR_MR9 (1UL << 9U)        /* EMR[9]: MR9 */
#define EXTI_EMR_MR10 (1UL << 10U)      /* EMR[10]: MR10 */
#define EXTI_EMR_MR11 (1UL << 11U)      /* EMR[11]: MR11 */
#define EXTI_EMR_MR12 (1UL << 12U)      /* EMR[12]: MR12 */
#define EXTI_EMR_MR13 (1UL << 13U)      /* EMR[13]: MR13 */
#define EXTI_EMR_MR14 (1UL << 14U)      /* EMR[14]: MR14 */
#define EXTI_EMR_MR15 (1UL << 15U)      /* EMR[15]: MR15 */
#define EXTI_EMR_MR16 (1UL << 16U)      /* EMR[16]: MR16 */
#define EXTI_EMR_MR17 (1UL << 17U)      /* EMR[17]: MR17 */
#define EXTI_EMR_MR18 (1UL << 18U)      /* EMR[18]: MR18 */
#define EXTI_RTSR_TR0 (1UL << 0U)       /* RTSR[0]: TR0 */
#define EXTI_RTSR_TR1 (1UL << 1U)       /* RTSR[1]: TR1 */
#define EXTI_RTSR_TR2 (1UL << 2U)       /* RTSR[2]: TR2 */
#define EXTI_RTSR_TR3 (1UL << 3U)       /* RTSR[3]: TR3 */
#define EXTI_RTSR_TR4 (1UL << 4U)       /* RTSR[4]: TR4 */
#define EXTI_RTSR_TR5 (1UL << 5U)       /* RTSR[5]: TR5 */
#define EXTI_RTSR_TR6 (1UL << 6U)       /* RTSR[6]: TR6 */
#define EXTI_RTSR_TR7 (1UL << 7U)       /* RTSR[7]: TR7 */
#define EXTI_RTSR_TR8 (1UL << 8U)       /* RTSR[8]: TR8 */
#define EXTI_RTSR_TR9 (1UL << 9U)       /* RTSR[9]: TR9 */
#define EXTI_RTSR_TR10 (1UL << 10U)     /* RTSR[10]: TR10 */
#define EXTI_RTSR_TR11 (1UL << 11U)     /* RTSR[11]: TR11 */
#define EXTI_RTSR_TR12 (1UL << 12U)     /* RTSR[12]: TR12 */
#define EXTI_RTSR_TR13 (1UL << 13U)     /* RTSR[13]: TR13 */
#define EXTI_RTSR_TR14 (1UL << 14U)     /* RTSR[14]: TR14 */
#define EXTI_RTSR_TR15 (1UL << 15U)     /* RTSR[15]: TR15 */
#define EXTI_RTSR_TR16 (1UL << 16U)     /* RTSR[16]: TR16 */
#define EXTI_RTSR_TR17 (1UL << 17U)     /* RTSR[17]: TR17 */
#define EXTI_RTSR_TR18 (1UL << 18U)     /* RTSR[18]: TR18 */
#define EXTI_FTSR_TR0 (1UL << 0U)       /* FTSR[0]: TR0 */
#define EXTI_FTSR_TR1 (1UL << 1U)       /* FTSR[1]: TR1 */
#define EXTI_FTSR_TR2 (1UL << 2U)       /* FTSR[2]: TR2 */
#define EXTI_FTSR_TR3 (1UL << 3U)       /* FTSR[3]: TR3 */
#define EXTI_FTSR_TR4 (1UL << 4U)       /* FTSR[4]: TR4 */
#define EXTI_FTSR_TR5 (1UL << 5U)       /* FTSR[5]: TR5 */
#define EXTI_FTSR_TR6 (1UL << 6U)       /* FTSR[6]: TR6 */
#define EXTI_FTSR_TR7 (1UL << 7U)       /* FTSR[7]: TR7 */
#define EXTI_FTSR_TR8 (1UL << 8U)       /* FTSR[8]: TR8 */
#define EXTI_FTSR_TR9 (1UL << 9U)       /* FTSR[9]: TR9 */
#define EXTI_FTSR_TR10 (1UL << 10U)     /* FTSR[10]: TR10 */
#define EXTI_FTSR_TR11 (1UL << 11U)     /* FTSR[11]: TR11 */
#define EXTI_FTSR_TR12 (1UL << 12U)     /* FTSR[12]: TR12 */
#define EXTI_FTSR_TR13 (1UL << 13U)     /* FTSR[13]: TR13 */
#define EXTI_FTSR_TR14 (1UL << 14U)     /* FTSR[14]: TR14 */
#define EXTI_FTSR_TR15 (1UL << 15U)     /* FTSR[15]: TR15 */
#define EXTI_FTSR_TR16 (1UL << 16U)     /* FTSR[16]: TR16 */
#define EXTI_FTSR_TR17 (1UL << 17U)     /* FTSR[17]: TR17 */
#define EXTI_FTSR_TR18 (1UL << 18U)     /* FTSR[18]: TR18 */
#define EXTI_SWIER_SWIER0 (1UL << 0U)   /* SWIER[0]: SWIER0 */
#define EXTI_SWIER_SWIER1 (1UL << 1U)   /* SWIER[1]: SWIER1 */
#define EXTI_SWIER_SWIER2 (1UL << 2U)   /* SWIER[2]: SWIER2 */
#define EXTI_SWIER_SWIER3 (1UL << 3U)   /* SWIER[3]: SWIER3 */
#define EXTI_SWIER_SWIER4 (1UL << 4U)   /* SWIER[4]: SWIER4 */
#define EXTI_SWIER_SWIER5 (1UL << 5U)   /* SWIER[5]: SWIER5 */
#define EXTI_SWIER_SWIER6 (1UL << 6U)   /* SWIER[6]: SWIER6 */
#define EXTI_SWIER_SWIER7 (1UL << 7U)   /* SWIER[7]: SWIER7 */
#define EXTI_SWIER_SWIER8 (1UL << 8U)   /* SWIER[8]: SWIER8 */
#define EXTI_SWIER_SWIER9 (1UL << 9U)   /* SWIER[9]: SWIER9 */
#define EXTI_SWIER_SWIER10 (1UL << 10U) /* SWIER[10]: SWIER10 */
#define EXTI_SWIER_SWIER11 (1UL << 11U) /* SWIER[11]: SWIER11 */
#define EXTI_SWIER_SWIER12 (1UL << 12U) /* SWIER[12]: SWIER12 */
#define EXTI_SWIER_SWIER13 (1UL << 13U) /* SWIER[13]: SWIER13 */
#define EXTI_SWIER_SWIER14 (1UL << 14U) /* SWIER[14]: SWIER14 */
#define EXTI_SWIER_SWIER15 (1UL << 15U) /* SWIER[15]: SWIER15 */
#define EXTI_SWIER_SWIER16 (1UL << 16U) /* SWIER[16]: SWIER16 */
#define EXTI_SWIER_SWIER17 (1UL << 17U) /* SWIER[17]: SWIER17 */
#define EXTI_SWIER_SWIER18 (1UL << 18U) /* SWIER[18]: SWIER18 */
#define EXTI_PR_PR0 (1UL << 0U)         /* PR[0]: PR0 */
#define EXTI_PR_PR1 (1UL << 1U)         /* PR[1]: PR1 */
#define EXTI_PR_PR2 (1UL << 2U)         /* PR[2]: PR2 */
#define EXTI_PR_PR3 (1UL << 3U)         /* PR[3]: PR3 */
#define EXTI_PR_PR4 (1UL << 4U)         /* PR[4]: PR4 */
#define EXTI_PR_PR5 (1UL << 5U)         /* PR[5]: PR5 */
#define EXTI_PR_PR6 (1UL << 6U)         /* PR[6]: PR6 */
#define EXTI_PR_PR7 (1UL << 7U)         /* PR[7]: PR7 */
#define EXTI_PR_PR8 (1UL << 8U)         /* PR[8]: PR8 */
#define EXTI_PR_PR9 (1UL << 9U)         /* PR[9]: PR9 */
#define EXTI_PR_PR10 (1UL << 10U)       /* PR[10]: PR10 */
#define EXTI_PR_PR11 (1UL << 11U)       /* PR[11]: PR11 */
#define EXTI_PR_PR12 (1UL << 12U)       /* PR[12]: PR12 */
#define EXTI_PR_PR13 (1UL << 13U)       /* PR[13]: PR13 */
#define EXTI_PR_PR14 (1UL << 14U)       /* PR[14]: PR14 */
#define EXTI_PR_PR15 (1UL << 15U)       /* PR[15]: PR15 */
#define EXTI_PR_PR16 (1UL << 16U)       /* PR[16]: PR16 */
#define EXTI_PR_PR17 (1UL << 17U)       /* PR[17]: PR17 */
#define EXTI_PR_PR18 (1UL << 18U)       /* PR[18]: PR18 */

/* ---- DMA ----------------------------------------------------------------- */
typedef struct {
  __IO uint32_t CCR;   /* 0x00 configuration */
  __IO uint32_t CNDTR; /* 0x04 items left */
  __IO uint32_t CPAR;  /* 0x08 peripheral address */
  __IO uint32_t CMAR;  /* 0x0C memory address */
} DMA_Channel_TypeDef;

typedef struct {
  __I uint32_t ISR;   /* 0x00 GIF, TCIF, HTIF, TEIF of channel n at ISR[4n-1:4n-4] */
  __IO uint32_t IFCR; /* 0x04 write 1 to clear */
} DMA_TypeDef;
REGISTER_AT(DMA_Channel_TypeDef, CMAR, 0x0C);
REGISTER_AT(DMA_TypeDef, IFCR, 0x04);

#define DMA_CCR_EN ((uint32_t)0x0001)    /* CCR[0]: EN */
#define DMA_CCR_TCIE ((uint32_t)0x0002)  /* CCR[1]: TCIE */
#define DMA_CCR_HTIE ((uint32_t)0x0004)  /* CCR[2]: HTIE */
#define DMA_CCR_TEIE ((uint32_t)0x0008)  /* CCR[3]: TEIE */
#define DMA_CCR_DIR ((uint32_t)0x0010)   /* CCR[4]: DIR, read from memory */
#define DMA_CCR_CIRC ((uint32_t)0x0020)  /* CCR[5]: CIRC */
#define DMA_CCR_PINC ((uint32_t)0x0040)  /* CCR[6]: PINC */
#define DMA_CCR_MINC ((uint32_t)0x0080)  /* CCR[7]: MINC */
#define DMA_CCR_PSIZE ((uint32_t)0x0300) /* CCR[9:8]: PSIZE, 00 8 bits, 01 16, 10 32 */
#define DMA_CCR_PSIZE_0 ((uint32_t)0x0100)
#define DMA_CCR_PSIZE_1 ((uint32_t)0x0200)
#define DMA_CCR_PSIZE_16 ((uint32_t)0x0100) /* CCR[9:8]: PSIZE = 16 bits */
#define DMA_CCR_MSIZE ((uint32_t)0x0C00)    /* CCR[11:10]: MSIZE */
#define DMA_CCR_MSIZE_0 ((uint32_t)0x0400)
#define DMA_CCR_MSIZE_1 ((uint32_t)0x0800)
#define DMA_CCR_MSIZE_16 ((uint32_t)0x0400) /* CCR[11:10]: MSIZE = 16 bits */
#define DMA_CCR_PL ((uint32_t)0x3000)       /* CCR[13:12]: PL */
#define DMA_CCR_PL_0 ((uint32_t)0x1000)
#define DMA_CCR_PL_1 ((uint32_t)0x2000)
#define DMA_CCR_MEM2MEM ((uint32_t)0x4000) /* CCR[14]: MEM2MEM */
#define DMA_ISR_GIF1 (1UL << 0U)           /* ISR[0]: GIF1 */
#define DMA_ISR_TCIF1 (1UL << 1U)          /* ISR[1]: TCIF1 */
#define DMA_ISR_HTIF1 (1UL << 2U)          /* ISR[2]: HTIF1 */
#define DMA_ISR_TEIF1 (1UL << 3U)          /* ISR[3]: TEIF1 */
#define DMA_ISR_GIF2 (1UL << 4U)           /* ISR[4]: GIF2 */
#define DMA_ISR_TCIF2 (1UL << 5U)          /* ISR[5]: TCIF2 */
#define DMA_ISR_HTIF2 (1UL << 6U)          /* ISR[6]: HTIF2 */
#define DMA_ISR_TEIF2 (1UL << 7U)          /* ISR[7]: TEIF2 */
#define DMA_ISR_GIF3 (1UL << 8U)           /* ISR[8]: GIF3 */
#define DMA_ISR_TCIF3 (1UL << 9U)          /* ISR[9]: TCIF3 */
#define DMA_ISR_HTIF3 (1UL << 10U)         /* ISR[10]: HTIF3 */
#define DMA_ISR_TEIF3 (1UL << 11U)         /* ISR[11]: TEIF3 */
#define DMA_ISR_GIF4 (1UL << 12U)          /* ISR[12]: GIF4 */
#define DMA_ISR_TCIF4 (1UL << 13U)         /* ISR[13]: TCIF4 */
#define DMA_ISR_HTIF4 (1UL << 14U)         /* ISR[14]: HTIF4 */
#define DMA_ISR_TEIF4 (1UL << 15U)         /* ISR[15]: TEIF4 */
#define DMA_ISR_GIF5 (1UL << 16U)          /* ISR[16]: GIF5 */
#define DMA_ISR_TCIF5 (1UL << 17U)         /* ISR[17]: TCIF5 */
#define DMA_ISR_HTIF5 (1UL << 18U)         /* ISR[18]: HTIF5 */
#define DMA_ISR_TEIF5 (1UL << 19U)         /* ISR[19]: TEIF5 */
#define DMA_ISR_GIF6 (1UL << 20U)          /* ISR[20]: GIF6 */
#define DMA_ISR_TCIF6 (1UL << 21U)         /* ISR[21]: TCIF6 */
#define DMA_ISR_HTIF6 (1UL << 22U)         /* ISR[22]: HTIF6 */
#define DMA_ISR_TEIF6 (1UL << 23U)         /* ISR[23]: TEIF6 */
#define DMA_ISR_GIF7 (1UL << 24U)          /* ISR[24]: GIF7 */
#define DMA_ISR_TCIF7 (1UL << 25U)         /* ISR[25]: TCIF7 */
#define DMA_ISR_HTIF7 (1UL << 26U)         /* ISR[26]: HTIF7 */
#define DMA_ISR_TEIF7 (1UL << 27U)         /* ISR[27]: TEIF7 */
#define DMA_IFCR_CGIF1 (1UL << 0U)         /* IFCR[0]: CGIF1 */
#define DMA_IFCR_CTCIF1 (1UL << 1U)        /* IFCR[1]: CTCIF1 */
#define DMA_IFCR_CHTIF1 (1UL << 2U)        /* IFCR[2]: CHTIF1 */
#define DMA_IFCR_CTEIF1 (1UL << 3U)        /* IFCR[3]: CTEIF1 */
#define DMA_IFCR_CGIF2 (1UL << 4U)         /* IFCR[4]: CGIF2 */
#define DMA_IFCR_CTCIF2 (1UL << 5U)        /* IFCR[5]: CTCIF2 */
#define DMA_IFCR_CHTIF2 (1UL << 6U)        /* IFCR[6]: CHTIF2 */
#define DMA_IFCR_CTEIF2 (1UL << 7U)        /* IFCR[7]: CTEIF2 */
#define DMA_IFCR_CGIF3 (1UL << 8U)         /* IFCR[8]: CGIF3 */
#define DMA_IFCR_CTCIF3 (1UL << 9U)        /* IFCR[9]: CTCIF3 */
#define DMA_IFCR_CHTIF3 (1UL << 10U)       /* IFCR[10]: CHTIF3 */
#define DMA_IFCR_CTEIF3 (1UL << 11U)       /* IFCR[11]: CTEIF3 */
#define DMA_IFCR_CGIF4 (1UL << 12U)        /* IFCR[12]: CGIF4 */
#define DMA_IFCR_CTCIF4 (1UL << 13U)       /* IFCR[13]: CTCIF4 */
#define DMA_IFCR_CHTIF4 (1UL << 14U)       /* IFCR[14]: CHTIF4 */
#define DMA_IFCR_CTEIF4 (1UL << 15U)       /* IFCR[15]: CTEIF4 */
#define DMA_IFCR_CGIF5 (1UL << 16U)        /* IFCR[16]: CGIF5 */
#define DMA_IFCR_CTCIF5 (1UL << 17U)       /* IFCR[17]: CTCIF5 */
#define DMA_IFCR_CHTIF5 (1UL << 18U)       /* IFCR[18]: CHTIF5 */
#define DMA_IFCR_CTEIF5 (1UL << 19U)       /* IFCR[19]: CTEIF5 */
#define DMA_IFCR_CGIF6 (1UL << 20U)        /* IFCR[20]: CGIF6 */
#define DMA_IFCR_CTCIF6 (1UL << 21U)       /* IFCR[21]: CTCIF6 */
#define DMA_IFCR_CHTIF6 (1UL << 22U)       /* IFCR[22]: CHTIF6 */
#define DMA_IFCR_CTEIF6 (1UL << 23U)       /* IFCR[23]: CTEIF6 */
#define DMA_IFCR_CGIF7 (1UL << 24U)        /* IFCR[24]: CGIF7 */
#define DMA_IFCR_CTCIF7 (1UL << 25U)       /* IFCR[25]: CTCIF7 */
#define DMA_IFCR_CHTIF7 (1UL << 26U)       /* IFCR[26]: CHTIF7 */
#define DMA_IFCR_CTEIF7 (1UL << 27U)       /* IFCR[27]: CTEIF7 */

/* ---- ADC ----------------------------------------------------------------- */
typedef struct {
  __IO uint32_t SR;    /* 0x00 */
  __IO uint32_t CR1;   /* 0x04 */
  __IO uint32_t CR2;   /* 0x08 */
  __IO uint32_t SMPR1; /* 0x0C sample times, channels 10-17 */
  __IO uint32_t SMPR2; /* 0x10 sample times, channels 0-9 */
  __IO uint32_t JOFR1; /* 0x14 injected channel offsets */
  __IO uint32_t JOFR2;
  __IO uint32_t JOFR3;
  __IO uint32_t JOFR4;
  __IO uint32_t HTR;  /* 0x24 watchdog high threshold */
  __IO uint32_t LTR;  /* 0x28 watchdog low threshold */
  __IO uint32_t SQR1; /* 0x2C sequence length, SQ13-16 */
  __IO uint32_t SQR2; /* 0x30 SQ7-12 */
  __IO uint32_t SQR3; /* 0x34 SQ1-6 */
  __IO uint32_t JSQR; /* 0x38 */
  __IO uint32_t JDR1; /* 0x3C injected data */
  __IO uint32_t JDR2;
  __IO uint32_t JDR3;
  __IO uint32_t JDR4;
  __IO uint32_t DR; /* 0x4C regular data */
} ADC_TypeDef;
REGISTER_AT(ADC_TypeDef, HTR, 0x24);
REGISTER_AT(ADC_TypeDef, JDR1, 0x3C);
REGISTER_AT(ADC_TypeDef, DR, 0x4C);

#define ADC_SR_AWD ((uint32_t)0x00000001)      /* SR[0]: AWD */
#define ADC_SR_EOC ((uint32_t)0x00000002)      /* SR[1]: EOC */
#define ADC_SR_JEOC ((uint32_t)0x00000004)     /* SR[2]: JEOC */
#define ADC_SR_JSTRT ((uint32_t)0x00000008)    /* SR[3]: JSTRT */
#define ADC_SR_STRT ((uint32_t)0x00000010)     /* SR[4]: STRT */
#define ADC_CR1_AWDCH ((uint32_t)0x0000001F)   /* CR1[4:0]: AWDCH */
#define ADC_CR1_EOCIE ((uint32_t)0x00000020)   /* CR1[5]: EOCIE */
#define ADC_CR1_AWDIE ((uint32_t)0x00000040)   /* CR1[6]: AWDIE */
#define ADC_CR1_JEOCIE ((uint32_t)0x00000080)  /* CR1[7]: JEOCIE */
#define ADC_CR1_SCAN ((uint32_t)0x00000100)    /* CR1[8]: SCAN */
#define ADC_CR1_DISCEN ((uint32_t)0x00000800)  /* CR1[11]: DISCEN */
#define ADC_CR1_AWDEN ((uint32_t)0x00800000)   /* CR1[23]: AWDEN */
#define ADC_CR2_ADON ((uint32_t)0x00000001)    /* CR2[0]: ADON */
#define ADC_CR2_CONT ((uint32_t)0x00000002)    /* CR2[1]: CONT */
#define ADC_CR2_CAL ((uint32_t)0x00000004)     /* CR2[2]: CAL */
#define ADC_CR2_RSTCAL ((uint32_t)0x00000008)  /* CR2[3]: RSTCAL */
#define ADC_CR2_DMA ((uint32_t)0x00000100)     /* CR2[8]: DMA */
#define ADC_CR2_ALIGN ((uint32_t)0x00000800)   /* CR2[11]: ALIGN */
#define ADC_CR2_EXTSEL ((uint32_t)0x000E0000)  /* CR2[19:17]: EXTSEL */
#define ADC_CR2_EXTTRIG ((uint32_t)0x00100000) /* CR2[20]: EXTTRIG */
#define ADC_CR2_SWSTART ((uint32_t)0x00400000) /* CR2[22]: SWSTART */
#define ADC_CR2_TSVREFE ((uint32_t)0x00800000) /* CR2[23]: TSVREFE */
#define ADC_SQR1_L ((uint32_t)0x00F00000)      /* SQR1[23:20]: L, conversions less one */
/* SMPRx: SMPn[2:0] a channel, 111 = 239.5 cycles; SMPR1 channels 10-17, SMPR2 0-9 */
#define ADC_SMPR1_SMP10 (7UL << 0U)  /* SMPR1[2:0]: SMP10 */
#define ADC_SMPR1_SMP11 (7UL << 3U)  /* SMPR1[5:3]: SMP11 */
#define ADC_SMPR1_SMP12 (7UL << 6U)  /* SMPR1[8:6]: SMP12 */
#define ADC_SMPR1_SMP13 (7UL << 9U)  /* SMPR1[11:9]: SMP13 */
#define ADC_SMPR1_SMP14 (7UL << 12U) /* SMPR1[14:12]: SMP14 */
#define ADC_SMPR1_SMP15 (7UL << 15U) /* SMPR1[17:15]: SMP15 */
#define ADC_SMPR1_SMP16 (7UL << 18U) /* SMPR1[20:18]: SMP16 */
#define ADC_SMPR1_SMP17 (7UL << 21U) /* SMPR1[23:21]: SMP17 */
#define ADC_SMPR2_SMP0 (7UL << 0U)   /* SMPR2[2:0]: SMP0 */
#define ADC_SMPR2_SMP1 (7UL << 3U)   /* SMPR2[5:3]: SMP1 */
#define ADC_SMPR2_SMP2 (7UL << 6U)   /* SMPR2[8:6]: SMP2 */
#define ADC_SMPR2_SMP3 (7UL << 9U)   /* SMPR2[11:9]: SMP3 */
#define ADC_SMPR2_SMP4 (7UL << 12U)  /* SMPR2[14:12]: SMP4 */
#define ADC_SMPR2_SMP5 (7UL << 15U)  /* SMPR2[17:15]: SMP5 */
#define ADC_SMPR2_SMP6 (7UL << 18U)  /* SMPR2[20:18]: SMP6 */
#define ADC_SMPR2_SMP7 (7UL << 21U)  /* SMPR2[23:21]: SMP7 */
#define ADC_SMPR2_SMP8 (7UL << 24U)  /* SMPR2[26:24]: SMP8 */
#define ADC_SMPR2_SMP9 (7UL << 27U)  /* SMPR2[29:27]: SMP9 */

/* ---- Timers (TIM1 to TIM4) ----------------------------------------------- */
typedef struct {
  __IO uint32_t CR1;   /* 0x00 */
  __IO uint32_t CR2;   /* 0x04 */
  __IO uint32_t SMCR;  /* 0x08 */
  __IO uint32_t DIER;  /* 0x0C interrupt and DMA enables */
  __IO uint32_t SR;    /* 0x10 status */
  __IO uint32_t EGR;   /* 0x14 event generation */
  __IO uint32_t CCMR1; /* 0x18 */
  __IO uint32_t CCMR2; /* 0x1C */
  __IO uint32_t CCER;  /* 0x20 */
  __IO uint32_t CNT;   /* 0x24 counter */
  __IO uint32_t PSC;   /* 0x28 prescaler: counts at the timer clock / (PSC + 1) */
  __IO uint32_t ARR;   /* 0x2C auto-reload */
  __IO uint32_t RCR;   /* 0x30 */
  __IO uint32_t CCR1;  /* 0x34 */
  __IO uint32_t CCR2;  /* 0x38 */
  __IO uint32_t CCR3;  /* 0x3C */
  __IO uint32_t CCR4;  /* 0x40 */
  __IO uint32_t BDTR;  /* 0x44 break and dead time (TIM1) */
  __IO uint32_t DCR;   /* 0x48 */
  __IO uint32_t DMAR;  /* 0x4C */
} TIM_TypeDef;
REGISTER_AT(TIM_TypeDef, CNT, 0x24);
REGISTER_AT(TIM_TypeDef, BDTR, 0x44);
REGISTER_AT(TIM_TypeDef, DMAR, 0x4C);

#define TIM_CR1_CEN ((uint32_t)0x0001)    /* CR1[0]: CEN */
#define TIM_CR1_UDIS ((uint32_t)0x0002)   /* CR1[1]: UDIS */
#define TIM_CR1_URS ((uint32_t)0x0004)    /* CR1[2]: URS */
#define TIM_CR1_OPM ((uint32_t)0x0008)    /* CR1[3]: OPM */
#define TIM_CR1_DIR ((uint32_t)0x0010)    /* CR1[4]: DIR */
#define TIM_CR1_CMS ((uint32_t)0x0060)    /* CR1[6:5]: CMS */
#define TIM_CR1_CMS_0 ((uint32_t)0x0020)  /* CR1[6:5]: CMS = 01 */
#define TIM_CR1_CMS_1 ((uint32_t)0x0040)  /* CR1[6:5]: CMS = 10 */
#define TIM_CR1_ARPE ((uint32_t)0x0080)   /* CR1[7]: ARPE */
#define TIM_CR1_CKD ((uint32_t)0x0300)    /* CR1[9:8]: CKD */
#define TIM_CR2_MMS ((uint32_t)0x0070)    /* CR2[6:4]: MMS */
#define TIM_DIER_UIE ((uint32_t)0x0001)   /* DIER[0]: UIE */
#define TIM_DIER_CC1IE ((uint32_t)0x0002) /* DIER[1]: CC1IE; CC2IE-CC4IE at DIER[4:2] */
#define TIM_DIER_CC2IE ((uint32_t)0x0004) /* DIER[2]: CC2IE */
#define TIM_DIER_CC3IE ((uint32_t)0x0008) /* DIER[3]: CC3IE */
#define TIM_DIER_CC4IE ((uint32_t)0x0010) /* DIER[4]: CC4IE */
#define TIM_DIER_TIE ((uint32_t)0x0040)   /* DIER[6]: TIE */
#define TIM_DIER_UDE ((uint32_t)0x0100)   /* DIER[8]: UDE */
#define TIM_SR_UIF ((uint32_t)0x0001)     /* SR[0]: UIF */
#define TIM_SR_CC1IF ((uint32_t)0x0002)   /* SR[1]: CC1IF; CC2IF-CC4IF at SR[4:2] */
#define TIM_SR_CC2IF ((uint32_t)0x0004)   /* SR[2]: CC2IF */
#define TIM_SR_CC3IF ((uint32_t)0x0008)   /* SR[3]: CC3IF */
#define TIM_SR_CC4IF ((uint32_t)0x0010)   /* SR[4]: CC4IF */
#define TIM_SR_TIF ((uint32_t)0x0040)     /* SR[6]: TIF */
#define TIM_SR_CC1OF ((uint32_t)0x0200)   /* SR[9]: CC1OF; CC2OF-CC4OF at SR[12:10] */
#define TIM_EGR_UG ((uint32_t)0x0001)     /* EGR[0]: UG */
#define TIM_EGR_CC1G ((uint32_t)0x0002)   /* EGR[1]: CC1G */
/* CCMR1 and CCMR2: a byte a channel, channel 1 (3) low, 2 (4) high */
#define TIM_CCMR_CCS_TI ((uint32_t)0x01)    /* CCxS[1:0] = 01: input from the channel's own pin */
#define TIM_CCMR_CCS_PAIR ((uint32_t)0x02)  /* CCxS[1:0] = 10: input from the neighbour's pin */
#define TIM_CCMR_OCPE ((uint32_t)0x08)      /* OCxPE: CCR preloaded */
#define TIM_CCMR_OC_TOGGLE ((uint32_t)0x30) /* OCxM[2:0] = 011 */
#define TIM_CCMR_OC_PWM1 ((uint32_t)0x60)   /* OCxM[2:0] = 110 */
#define TIM_CCMR_OC_PWM2 ((uint32_t)0x70)   /* OCxM[2:0] = 111 */
#define TIM_CCMR_ICPSC_4 ((uint32_t)0x08)   /* ICxPSC[1:0] = 10: every fourth edge */
#define TIM_CCMR_ICF_MAX ((uint32_t)0xF0)   /* ICxF[3:0] = 1111: 8 samples at tDTS / 32 */
#define TIM_CCMR1_CC1S ((uint32_t)0x0003)   /* CCMR1[1:0]: CC1S */
#define TIM_CCMR1_CC1S_0 ((uint32_t)0x0001)
#define TIM_CCMR1_CC1S_1 ((uint32_t)0x0002)
#define TIM_CCMR1_OC1PE ((uint32_t)0x0008) /* CCMR1[3]: OC1PE */
#define TIM_CCMR1_OC1M ((uint32_t)0x0070)  /* CCMR1[6:4]: OC1M */
#define TIM_CCMR1_OC1M_0 ((uint32_t)0x0010)
#define TIM_CCMR1_OC1M_1 ((uint32_t)0x0020)
#define TIM_CCMR1_OC1M_2 ((uint32_t)0x0040)
#define TIM_CCMR1_CC2S ((uint32_t)0x0300) /* CCMR1[9:8]: CC2S */
#define TIM_CCMR1_CC2S_0 ((uint32_t)0x0100)
#define TIM_CCMR1_CC2S_1 ((uint32_t)0x0200)
#define TIM_CCMR1_OC2PE ((uint32_t)0x0800) /* CCMR1[11]: OC2PE */
#define TIM_CCMR1_OC2M ((uint32_t)0x7000)  /* CCMR1[14:12]: OC2M */
#define TIM_CCMR1_OC2M_0 ((uint32_t)0x1000)
#define TIM_CCMR1_OC2M_1 ((uint32_t)0x2000)
#define TIM_CCMR1_OC2M_2 ((uint32_t)0x4000)
#define TIM_CCMR2_CC3S ((uint32_t)0x0003)  /* CCMR2[1:0]: CC3S */
#define TIM_CCMR2_OC3PE ((uint32_t)0x0008) /* CCMR2[3]: OC3PE */
#define TIM_CCMR2_OC3M ((uint32_t)0x0070)  /* CCMR2[6:4]: OC3M */
#define TIM_CCMR2_OC3M_0 ((uint32_t)0x0010)
#define TIM_CCMR2_OC3M_1 ((uint32_t)0x0020)
#define TIM_CCMR2_OC3M_2 ((uint32_t)0x0040)
#define TIM_CCMR2_CC4S ((uint32_t)0x0300)  /* CCMR2[9:8]: CC4S */
#define TIM_CCMR2_OC4PE ((uint32_t)0x0800) /* CCMR2[11]: OC4PE */
#define TIM_CCMR2_OC4M ((uint32_t)0x7000)  /* CCMR2[14:12]: OC4M */
#define TIM_CCMR2_OC4M_0 ((uint32_t)0x1000)
#define TIM_CCMR2_OC4M_1 ((uint32_t)0x2000)
#define TIM_CCMR2_OC4M_2 ((uint32_t)0x4000)
#define TIM_CCER_CC1E ((uint32_t)0x0001) /* CCER[0]: CC1E; channel n at CCER[4n-4] */
#define TIM_CCER_CC1P ((uint32_t)0x0002) /* CCER[1]: CC1P; channel n at CCER[4n-3] */
#define TIM_CCER_CC2E ((uint32_t)0x0010) /* CCER[4]: CC2E */
#define TIM_CCER_CC2P ((uint32_t)0x0020) /* CCER[5]: CC2P */
#define TIM_CCER_CC3E ((uint32_t)0x0100) /* CCER[8]: CC3E */
#define TIM_CCER_CC3P ((uint32_t)0x0200) /* CCER[9]: CC3P */
#define TIM_CCER_CC4E ((uint32_t)0x1000) /* CCER[12]: CC4E */
#define TIM_CCER_CC4P ((uint32_t)0x2000) /* CCER[13]: CC4P */
#define TIM_BDTR_MOE ((uint32_t)0x8000)  /* BDTR[15]: MOE */

/* ---- USART --------------------------------------------------------------- */
typedef struct {
  __IO uint32_t SR;   /* 0x00 status */
  __IO uint32_t DR;   /* 0x04 data */
  __IO uint32_t BRR;  /* 0x08 baud rate: PCLK / BRR */
  __IO uint32_t CR1;  /* 0x0C */
  __IO uint32_t CR2;  /* 0x10 */
  __IO uint32_t CR3;  /* 0x14 */
  __IO uint32_t GTPR; /* 0x18 */
} USART_TypeDef;
REGISTER_AT(USART_TypeDef, GTPR, 0x18);

#define USART_SR_PE ((uint32_t)0x0001)      /* SR[0]: PE */
#define USART_SR_FE ((uint32_t)0x0002)      /* SR[1]: FE */
#define USART_SR_NE ((uint32_t)0x0004)      /* SR[2]: NE */
#define USART_SR_ORE ((uint32_t)0x0008)     /* SR[3]: ORE */
#define USART_SR_IDLE ((uint32_t)0x0010)    /* SR[4]: IDLE */
#define USART_SR_RXNE ((uint32_t)0x0020)    /* SR[5]: RXNE */
#define USART_SR_TC ((uint32_t)0x0040)      /* SR[6]: TC */
#define USART_SR_TXE ((uint32_t)0x0080)     /* SR[7]: TXE */
#define USART_SR_LBD ((uint32_t)0x0100)     /* SR[8]: LBD */
#define USART_SR_CTS ((uint32_t)0x0200)     /* SR[9]: CTS */
#define USART_CR1_SBK ((uint32_t)0x0001)    /* CR1[0]: SBK */
#define USART_CR1_RWU ((uint32_t)0x0002)    /* CR1[1]: RWU */
#define USART_CR1_RE ((uint32_t)0x0004)     /* CR1[2]: RE */
#define USART_CR1_TE ((uint32_t)0x0008)     /* CR1[3]: TE */
#define USART_CR1_IDLEIE ((uint32_t)0x0010) /* CR1[4]: IDLEIE */
#define USART_CR1_RXNEIE ((uint32_t)0x0020) /* CR1[5]: RXNEIE */
#define USART_CR1_TCIE ((uint32_t)0x0040)   /* CR1[6]: TCIE */
#define USART_CR1_TXEIE ((uint32_t)0x0080)  /* CR1[7]: TXEIE */
#define USART_CR1_PEIE ((uint32_t)0x0100)   /* CR1[8]: PEIE */
#define USART_CR1_PS ((uint32_t)0x0200)     /* CR1[9]: PS */
#define USART_CR1_PCE ((uint32_t)0x0400)    /* CR1[10]: PCE */
#define USART_CR1_WAKE ((uint32_t)0x0800)   /* CR1[11]: WAKE */
#define USART_CR1_M ((uint32_t)0x1000)      /* CR1[12]: M, 9 data bits */
#define USART_CR1_UE ((uint32_t)0x2000)     /* CR1[13]: UE */
#define USART_CR2_STOP ((uint32_t)0x3000)   /* CR2[13:12]: STOP */
#define USART_CR2_STOP_1 ((uint32_t)0x2000) /* two stop bits */
#define USART_CR3_EIE ((uint32_t)0x0001)    /* CR3[0]: EIE */
#define USART_CR3_HDSEL ((uint32_t)0x0008)  /* CR3[3]: HDSEL */
#define USART_CR3_DMAR ((uint32_t)0x0040)   /* CR3[6]: DMAR */
#define USART_CR3_DMAT ((uint32_t)0x0080)   /* CR3[7]: DMAT */
#define USART_CR3_RTSE ((uint32_t)0x0100)   /* CR3[8]: RTSE */
#define USART_CR3_CTSE ((uint32_t)0x0200)   /* CR3[9]: CTSE */

/* ---- I2C ----------------------------------------------------------------- */
typedef struct {
  __IO uint32_t CR1;   /* 0x00 */
  __IO uint32_t CR2;   /* 0x04 */
  __IO uint32_t OAR1;  /* 0x08 own address 1 */
  __IO uint32_t OAR2;  /* 0x0C own address 2 */
  __IO uint32_t DR;    /* 0x10 data */
  __IO uint32_t SR1;   /* 0x14 status 1 */
  __IO uint32_t SR2;   /* 0x18 status 2 */
  __IO uint32_t CCR;   /* 0x1C clock control */
  __IO uint32_t TRISE; /* 0x20 */
} I2C_TypeDef;
REGISTER_AT(I2C_TypeDef, TRISE, 0x20);

#define I2C_CR1_PE ((uint32_t)0x0001)      /* CR1[0]: PE */
#define I2C_CR1_START ((uint32_t)0x0100)   /* CR1[8]: START */
#define I2C_CR1_STOP ((uint32_t)0x0200)    /* CR1[9]: STOP */
#define I2C_CR1_ACK ((uint32_t)0x0400)     /* CR1[10]: ACK */
#define I2C_CR1_POS ((uint32_t)0x0800)     /* CR1[11]: POS */
#define I2C_CR1_SWRST ((uint32_t)0x8000)   /* CR1[15]: SWRST */
#define I2C_CR2_FREQ ((uint32_t)0x003F)    /* CR2[5:0]: FREQ, PCLK1 in MHz */
#define I2C_CR2_ITERREN ((uint32_t)0x0100) /* CR2[8]: ITERREN */
#define I2C_CR2_ITEVTEN ((uint32_t)0x0200) /* CR2[9]: ITEVTEN */
#define I2C_CR2_ITBUFEN ((uint32_t)0x0400) /* CR2[10]: ITBUFEN */
#define I2C_CR2_DMAEN ((uint32_t)0x0800)   /* CR2[11]: DMAEN */
#define I2C_CR2_LAST ((uint32_t)0x1000)    /* CR2[12]: LAST */
#define I2C_SR1_SB ((uint32_t)0x0001)      /* SR1[0]: SB */
#define I2C_SR1_ADDR ((uint32_t)0x0002)    /* SR1[1]: ADDR */
#define I2C_SR1_BTF ((uint32_t)0x0004)     /* SR1[2]: BTF */
#define I2C_SR1_STOPF ((uint32_t)0x0010)   /* SR1[4]: STOPF */
#define I2C_SR1_RXNE ((uint32_t)0x0040)    /* SR1[6]: RxNE */
#define I2C_SR1_TXE ((uint32_t)0x0080)     /* SR1[7]: TxE */
#define I2C_SR1_BERR ((uint32_t)0x0100)    /* SR1[8]: BERR */
#define I2C_SR1_ARLO ((uint32_t)0x0200)    /* SR1[9]: ARLO */
#define I2C_SR1_AF ((uint32_t)0x0400)      /* SR1[10]: AF */
#define I2C_SR1_OVR ((uint32_t)0x0800)     /* SR1[11]: OVR */
#define I2C_SR2_MSL ((uint32_t)0x0001)     /* SR2[0]: MSL */
#define I2C_SR2_BUSY ((uint32_t)0x0002)    /* SR2[1]: BUSY */
#define I2C_SR2_TRA ((uint32_t)0x0004)     /* SR2[2]: TRA */
#define I2C_CCR_CCR ((uint32_t)0x0FFF)     /* CCR[11:0]: CCR */
#define I2C_CCR_DUTY ((uint32_t)0x4000)    /* CCR[14]: DUTY */
#define I2C_CCR_FS ((uint32_t)0x8000)      /* CCR[15]: F/S, fast mode */
#define I2C_TRISE_TRISE ((uint32_t)0x003F) /* TRISE[5:0]: TRISE */

/* ---- SPI ----------------------------------------------------------------- */
typedef struct {
  __IO uint32_t CR1;     /* 0x00 */
  __IO uint32_t CR2;     /* 0x04 */
  __IO uint32_t SR;      /* 0x08 status */
  __IO uint32_t DR;      /* 0x0C data */
  __IO uint32_t CRCPR;   /* 0x10 CRC polynomial */
  __IO uint32_t RXCRCR;  /* 0x14 */
  __IO uint32_t TXCRCR;  /* 0x18 */
  __IO uint32_t I2SCFGR; /* 0x1C */
  __IO uint32_t I2SPR;   /* 0x20 */
} SPI_TypeDef;
REGISTER_AT(SPI_TypeDef, I2SPR, 0x20);

#define SPI_CR1_CPHA ((uint32_t)0x0001) /* CR1[0]: CPHA */
#define SPI_CR1_CPOL ((uint32_t)0x0002) /* CR1[1]: CPOL */
#define SPI_CR1_MSTR ((uint32_t)0x0004) /* CR1[2]: MSTR */
#define SPI_CR1_BR ((uint32_t)0x0038)   /* CR1[5:3]: BR, PCLK / 2^(BR + 1) */
#define SPI_CR1_BR_0 ((uint32_t)0x0008)
#define SPI_CR1_BR_1 ((uint32_t)0x0010)
#define SPI_CR1_BR_2 ((uint32_t)0x0020)
#define SPI_CR1_SPE ((uint32_t)0x0040)      /* CR1[6]: SPE */
#define SPI_CR1_LSBFIRST ((uint32_t)0x0080) /* CR1[7]: LSBFIRST */
#define SPI_CR1_SSI ((uint32_t)0x0100)      /* CR1[8]: SSI */
#define SPI_CR1_SSM ((uint32_t)0x0200)      /* CR1[9]: SSM */
#define SPI_CR1_RXONLY ((uint32_t)0x0400)   /* CR1[10]: RXONLY */
#define SPI_CR1_DFF ((uint32_t)0x0800)      /* CR1[11]: DFF, 16-bit frames */
#define SPI_CR1_BIDIOE ((uint32_t)0x4000)   /* CR1[14]: BIDIOE */
#define SPI_CR1_BIDIMODE ((uint32_t)0x8000) /* CR1[15]: BIDIMODE */
#define SPI_CR2_RXDMAEN ((uint32_t)0x0001)  /* CR2[0]: RXDMAEN */
#define SPI_CR2_TXDMAEN ((uint32_t)0x0002)  /* CR2[1]: TXDMAEN */
#define SPI_CR2_SSOE ((uint32_t)0x0004)     /* CR2[2]: SSOE */
#define SPI_CR2_ERRIE ((uint32_t)0x0020)    /* CR2[5]: ERRIE */
#define SPI_CR2_RXNEIE ((uint32_t)0x0040)   /* CR2[6]: RXNEIE */
#define SPI_CR2_TXEIE ((uint32_t)0x0080)    /* CR2[7]: TXEIE */
#define SPI_SR_RXNE ((uint32_t)0x0001)      /* SR[0]: RXNE */
#define SPI_SR_TXE ((uint32_t)0x0002)       /* SR[1]: TXE */
#define SPI_SR_MODF ((uint32_t)0x0020)      /* SR[5]: MODF */
#define SPI_SR_OVR ((uint32_t)0x0040)       /* SR[6]: OVR */
#define SPI_SR_BSY ((uint32_t)0x0080)       /* SR[7]: BSY */

/* ---- USB full-speed device ----------------------------------------------- */
typedef struct {
  __IO uint32_t EP0R; /* 0x00 endpoint registers, EP0R to EP7R */
  __IO uint32_t EP1R;
  __IO uint32_t EP2R;
  __IO uint32_t EP3R;
  __IO uint32_t EP4R;
  __IO uint32_t EP5R;
  __IO uint32_t EP6R;
  __IO uint32_t EP7R;
  uint32_t RESERVED[8];
  __IO uint32_t CNTR;   /* 0x40 control */
  __IO uint32_t ISTR;   /* 0x44 interrupt status */
  __IO uint32_t FNR;    /* 0x48 frame number */
  __IO uint32_t DADDR;  /* 0x4C device address */
  __IO uint32_t BTABLE; /* 0x50 buffer table address */
} USB_TypeDef;
REGISTER_AT(USB_TypeDef, CNTR, 0x40);
REGISTER_AT(USB_TypeDef, BTABLE, 0x50);

#define USB_CNTR_FRES ((uint32_t)0x0001)   /* CNTR[0]: FRES */
#define USB_CNTR_PDWN ((uint32_t)0x0002)   /* CNTR[1]: PDWN */
#define USB_CNTR_RESETM ((uint32_t)0x0400) /* CNTR[10]: RESETM */
#define USB_CNTR_CTRM ((uint32_t)0x8000)   /* CNTR[15]: CTRM */
#define USB_ISTR_EP_ID ((uint32_t)0x000F)  /* ISTR[3:0]: EP_ID */
#define USB_ISTR_RESET ((uint32_t)0x0400)  /* ISTR[10]: RESET */
#define USB_ISTR_CTR ((uint32_t)0x8000)    /* ISTR[15]: CTR */
#define USB_DADDR_EF ((uint32_t)0x0080)    /* DADDR[7]: EF */

/* ---- bxCAN --------------------------------------------------------------- */
typedef struct {
  __IO uint32_t TIR;  /* identifier */
  __IO uint32_t TDTR; /* data length and time stamp */
  __IO uint32_t TDLR; /* data bytes 0-3 */
  __IO uint32_t TDHR; /* data bytes 4-7 */
} CAN_TxMailBox_TypeDef;

typedef struct {
  __IO uint32_t RIR;
  __IO uint32_t RDTR;
  __IO uint32_t RDLR;
  __IO uint32_t RDHR;
} CAN_FIFOMailBox_TypeDef;

typedef struct {
  __IO uint32_t FR1;
  __IO uint32_t FR2;
} CAN_FilterRegister_TypeDef;

typedef struct {
  __IO uint32_t MCR;  /* 0x000 master control */
  __IO uint32_t MSR;  /* 0x004 master status */
  __IO uint32_t TSR;  /* 0x008 transmit status */
  __IO uint32_t RF0R; /* 0x00C receive FIFO 0 */
  __IO uint32_t RF1R; /* 0x010 receive FIFO 1 */
  __IO uint32_t IER;  /* 0x014 interrupt enable */
  __IO uint32_t ESR;  /* 0x018 error status */
  __IO uint32_t BTR;  /* 0x01C bit timing */
  uint32_t RESERVED0[88];
  CAN_TxMailBox_TypeDef sTxMailBox[3];     /* 0x180 */
  CAN_FIFOMailBox_TypeDef sFIFOMailBox[2]; /* 0x1B0 */
  uint32_t RESERVED1[12];
  __IO uint32_t FMR;  /* 0x200 filter master */
  __IO uint32_t FM1R; /* 0x204 filter mode */
  uint32_t RESERVED2;
  __IO uint32_t FS1R; /* 0x20C filter scale */
  uint32_t RESERVED3;
  __IO uint32_t FFA1R; /* 0x214 filter FIFO assignment */
  uint32_t RESERVED4;
  __IO uint32_t FA1R; /* 0x21C filter activation */
  uint32_t RESERVED5[8];
  CAN_FilterRegister_TypeDef sFilterRegister[14]; /* 0x240 */
} CAN_TypeDef;
REGISTER_AT(CAN_TypeDef, sTxMailBox, 0x180);
REGISTER_AT(CAN_TypeDef, sFIFOMailBox, 0x1B0);
REGISTER_AT(CAN_TypeDef, FMR, 0x200);
REGISTER_AT(CAN_TypeDef, FA1R, 0x21C);
REGISTER_AT(CAN_TypeDef, sFilterRegister, 0x240);

#define CAN_MCR_INRQ ((uint32_t)0x0001)      /* MCR[0]: INRQ */
#define CAN_MCR_SLEEP ((uint32_t)0x0002)     /* MCR[1]: SLEEP */
#define CAN_MSR_INAK ((uint32_t)0x0001)      /* MSR[0]: INAK */
#define CAN_MSR_SLAK ((uint32_t)0x0002)      /* MSR[1]: SLAK */
#define CAN_TSR_TME0 ((uint32_t)0x04000000)  /* TSR[26]: TME0 */
#define CAN_TI0R_TXRQ ((uint32_t)0x00000001) /* TIxR[0]: TXRQ */
#define CAN_RF0R_FMP0 ((uint32_t)0x0003)     /* RF0R[1:0]: FMP0 */
#define CAN_RF0R_RFOM0 ((uint32_t)0x0020)    /* RF0R[5]: RFOM0 */
#define CAN_FMR_FINIT ((uint32_t)0x0001)     /* FMR[0]: FINIT */

/* ---- Debug support of the chip (0xE0042000) ------------------------------ */
typedef struct {
  __IO uint32_t IDCODE; /* 0x00 DEV_ID[11:0], REV_ID[31:16] */
  __IO uint32_t CR;     /* 0x04 */
} DBGMCU_TypeDef;

#define DBGMCU_IDCODE_DEV_ID ((uint32_t)0x00000FFF)    /* IDCODE[11:0]: DEV_ID, 0x410 here */
#define DBGMCU_IDCODE_REV_ID ((uint32_t)0xFFFF0000)    /* IDCODE[31:16]: REV_ID */
#define DBGMCU_CR_DBG_SLEEP ((uint32_t)0x00000001)     /* CR[0]: DBG_SLEEP */
#define DBGMCU_CR_DBG_STOP ((uint32_t)0x00000002)      /* CR[1]: DBG_STOP */
#define DBGMCU_CR_DBG_STANDBY ((uint32_t)0x00000004)   /* CR[2]: DBG_STANDBY */
#define DBGMCU_CR_DBG_IWDG_STOP ((uint32_t)0x00000100) /* CR[8]: DBG_IWDG_STOP */
#define DBGMCU_CR_DBG_WWDG_STOP ((uint32_t)0x00000200) /* CR[9]: DBG_WWDG_STOP */
#define DBGMCU_CR_DBG_TIM1_STOP ((uint32_t)0x00000400) /* CR[10]: DBG_TIM1_STOP */
#define DBGMCU_CR_DBG_TIM2_STOP ((uint32_t)0x00000800) /* CR[11]: DBG_TIM2_STOP */

/* ---- Instances ----------------------------------------------------------- */
#define TIM2 ((TIM_TypeDef *)TIM2_BASE)
#define TIM3 ((TIM_TypeDef *)TIM3_BASE)
#define TIM4 ((TIM_TypeDef *)TIM4_BASE)
#define RTC ((RTC_TypeDef *)RTC_BASE)
#define WWDG ((WWDG_TypeDef *)WWDG_BASE)
#define IWDG ((IWDG_TypeDef *)IWDG_BASE)
#define SPI2 ((SPI_TypeDef *)SPI2_BASE)
#define USART2 ((USART_TypeDef *)USART2_BASE)
#define USART3 ((USART_TypeDef *)USART3_BASE)
#define I2C1 ((I2C_TypeDef *)I2C1_BASE)
#define I2C2 ((I2C_TypeDef *)I2C2_BASE)
#define USB ((USB_TypeDef *)USB_BASE)
#define CAN1 ((CAN_TypeDef *)CAN1_BASE)
#define BKP ((BKP_TypeDef *)BKP_BASE)
#define PWR ((PWR_TypeDef *)PWR_BASE)
#define AFIO ((AFIO_TypeDef *)AFIO_BASE)
#define EXTI ((EXTI_TypeDef *)EXTI_BASE)
#define GPIOA ((GPIO_TypeDef *)GPIOA_BASE)
#define GPIOB ((GPIO_TypeDef *)GPIOB_BASE)
#define GPIOC ((GPIO_TypeDef *)GPIOC_BASE)
#define GPIOD ((GPIO_TypeDef *)GPIOD_BASE)
#define GPIOE ((GPIO_TypeDef *)GPIOE_BASE)
#define ADC1 ((ADC_TypeDef *)ADC1_BASE)
#define ADC2 ((ADC_TypeDef *)ADC2_BASE)
#define TIM1 ((TIM_TypeDef *)TIM1_BASE)
#define SPI1 ((SPI_TypeDef *)SPI1_BASE)
#define USART1 ((USART_TypeDef *)USART1_BASE)
#define DMA1 ((DMA_TypeDef *)DMA1_BASE)
#define DMA1_Channel1 ((DMA_Channel_TypeDef *)DMA1_Channel1_BASE)
#define DMA1_Channel2 ((DMA_Channel_TypeDef *)DMA1_Channel2_BASE)
#define DMA1_Channel3 ((DMA_Channel_TypeDef *)DMA1_Channel3_BASE)
#define DMA1_Channel4 ((DMA_Channel_TypeDef *)DMA1_Channel4_BASE)
#define DMA1_Channel5 ((DMA_Channel_TypeDef *)DMA1_Channel5_BASE)
#define DMA1_Channel6 ((DMA_Channel_TypeDef *)DMA1_Channel6_BASE)
#define DMA1_Channel7 ((DMA_Channel_TypeDef *)DMA1_Channel7_BASE)
#define RCC ((RCC_TypeDef *)RCC_BASE)
#define FLASH ((FLASH_TypeDef *)FLASH_R_BASE)
#define CRC ((CRC_TypeDef *)CRC_BASE)
#define DBGMCU ((DBGMCU_TypeDef *)DBGMCU_BASE)

#undef REGISTER_AT

#ifdef __cplusplus
}
#endif

#if defined(USE_STDPERIPH_DRIVER)
#include "stm32f10x_conf.h"
#endif

#endif /* STM32F10X_H */
