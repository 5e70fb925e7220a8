/*
 * Register map of the STM32F103C8 (medium-density STM32F10x line), limited to
 * the blocks this firmware touches: RCC, FLASH interface, GPIO ports, and the
 * Cortex-M3 SysTick and System Control Block. Offsets and bit positions follow
 * the reference manual; names follow the manual's register and field names.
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

#define __IO volatile
#define __I volatile const

/* Clock set-up constants, overridable on the command line. */
#if !defined(HSE_VALUE)
#define HSE_VALUE 8000000U /* crystal frequency in Hz */
#endif
#if !defined(HSE_STARTUP_TIMEOUT)
#define HSE_STARTUP_TIMEOUT 0x0500U /* reads of HSERDY before giving up */
#endif
#define HSI_VALUE 8000000U

/* ---- Memory map ---------------------------------------------------------- */
#define FLASH_BASE ((uint32_t)0x08000000)
#define SRAM_BASE ((uint32_t)0x20000000)
#define PERIPH_BASE ((uint32_t)0x40000000)
#define APB2PERIPH_BASE (PERIPH_BASE + 0x10000)
#define AHBPERIPH_BASE (PERIPH_BASE + 0x20000)

#define GPIOA_BASE (APB2PERIPH_BASE + 0x0800)
#define GPIOB_BASE (APB2PERIPH_BASE + 0x0C00)
#define GPIOC_BASE (APB2PERIPH_BASE + 0x1000)
#define GPIOD_BASE (APB2PERIPH_BASE + 0x1400)
#define RCC_BASE (AHBPERIPH_BASE + 0x1000)
#define FLASH_R_BASE (AHBPERIPH_BASE + 0x2000)

#define SCS_BASE ((uint32_t)0xE000E000)
#define SysTick_BASE (SCS_BASE + 0x0010)
#define SCB_BASE (SCS_BASE + 0x0D00)

/* ---- RCC ----------------------------------------------------------------- */
typedef struct {
  __IO uint32_t CR;       /* 0x00 clock control */
  __IO uint32_t CFGR;     /* 0x04 clock configuration */
  __IO uint32_t CIR;      /* 0x08 clock interrupt */
  __IO uint32_t APB2RSTR; /* 0x0C */
  __IO uint32_t APB1RSTR; /* 0x10 */
  __IO uint32_t AHBENR;   /* 0x14 */
  __IO uint32_t APB2ENR;  /* 0x18 APB2 peripheral clock enable */
  __IO uint32_t APB1ENR;  /* 0x1C */
  __IO uint32_t BDCR;     /* 0x20 */
  __IO uint32_t CSR;      /* 0x24 */
} RCC_TypeDef;

/* CR */
#define RCC_CR_HSION ((uint32_t)0x00000001)  /* CR[0]: HSION */
#define RCC_CR_HSIRDY ((uint32_t)0x00000002) /* CR[1]: HSIRDY */
#define RCC_CR_HSEON ((uint32_t)0x00010000)  /* CR[16]: HSEON */
#define RCC_CR_HSERDY ((uint32_t)0x00020000) /* CR[17]: HSERDY */
#define RCC_CR_HSEBYP ((uint32_t)0x00040000) /* CR[18]: HSEBYP */
#define RCC_CR_CSSON ((uint32_t)0x00080000)  /* CR[19]: CSSON */
#define RCC_CR_PLLON ((uint32_t)0x01000000)  /* CR[24]: PLLON */
#define RCC_CR_PLLRDY ((uint32_t)0x02000000) /* CR[25]: PLLRDY */

/* CFGR */
#define RCC_CFGR_SW ((uint32_t)0x00000003) /* CFGR[1:0]: SW */
#define RCC_CFGR_SW_HSI ((uint32_t)0x00000000)
#define RCC_CFGR_SW_PLL ((uint32_t)0x00000002)
#define RCC_CFGR_SWS ((uint32_t)0x0000000C) /* CFGR[3:2]: SWS */
#define RCC_CFGR_SWS_HSI ((uint32_t)0x00000000)
#define RCC_CFGR_SWS_PLL ((uint32_t)0x00000008)
#define RCC_CFGR_HPRE ((uint32_t)0x000000F0) /* CFGR[7:4]: HPRE */
#define RCC_CFGR_HPRE_DIV1 ((uint32_t)0x00000000)
#define RCC_CFGR_PPRE1 ((uint32_t)0x00000700) /* CFGR[10:8]: PPRE1 */
#define RCC_CFGR_PPRE1_DIV2 ((uint32_t)0x00000400)
#define RCC_CFGR_PPRE2 ((uint32_t)0x00003800) /* CFGR[13:11]: PPRE2 */
#define RCC_CFGR_PPRE2_DIV1 ((uint32_t)0x00000000)
#define RCC_CFGR_ADCPRE ((uint32_t)0x0000C000) /* CFGR[15:14]: ADCPRE */
#define RCC_CFGR_PLLSRC ((uint32_t)0x00010000) /* CFGR[16]: PLLSRC */
#define RCC_CFGR_PLLSRC_HSE ((uint32_t)0x00010000)
#define RCC_CFGR_PLLXTPRE ((uint32_t)0x00020000) /* CFGR[17]: PLLXTPRE */
#define RCC_CFGR_PLLMULL ((uint32_t)0x003C0000)  /* CFGR[21:18]: PLLMUL */
#define RCC_CFGR_PLLMULL9 ((uint32_t)0x001C0000)
#define RCC_CFGR_USBPRE ((uint32_t)0x00400000) /* CFGR[22]: USBPRE */
#define RCC_CFGR_MCO ((uint32_t)0x07000000)    /* CFGR[26:24]: MCO */

/* CIR: ready-interrupt enables CIR[12:8], flag clears CIR[20:16] and CIR[23] */
#define RCC_CIR_LSIRDYC ((uint32_t)0x00010000)
#define RCC_CIR_LSERDYC ((uint32_t)0x00020000)
#define RCC_CIR_HSIRDYC ((uint32_t)0x00040000)
#define RCC_CIR_HSERDYC ((uint32_t)0x00080000)
#define RCC_CIR_PLLRDYC ((uint32_t)0x00100000)
#define RCC_CIR_CSSC ((uint32_t)0x00800000)

/* ---- FLASH interface ----------------------------------------------------- */
typedef struct {
  __IO uint32_t ACR; /* 0x00 access control */
  __IO uint32_t KEYR;
  __IO uint32_t OPTKEYR;
  __IO uint32_t SR;
  __IO uint32_t CR;
  __IO uint32_t AR;
  __IO uint32_t RESERVED;
  __IO uint32_t OBR;
  __IO uint32_t WRPR;
} FLASH_TypeDef;

#define FLASH_ACR_LATENCY ((uint32_t)0x00000007)   /* ACR[2:0]: LATENCY */
#define FLASH_ACR_LATENCY_2 ((uint32_t)0x00000002) /* two wait states, 48 to 72 MHz */
#define FLASH_ACR_PRFTBE ((uint32_t)0x00000010)    /* ACR[4]: PRFTBE */

/* ---- GPIO ---------------------------------------------------------------- */
typedef struct {
  __IO uint32_t CRL;  /* 0x00 configuration, pins 0-7 */
  __IO uint32_t CRH;  /* 0x04 configuration, pins 8-15 */
  __IO uint32_t IDR;  /* 0x08 input data */
  __IO uint32_t ODR;  /* 0x0C output data */
  __IO uint32_t BSRR; /* 0x10 bit set (low half) / reset (high half) */
  __IO uint32_t BRR;  /* 0x14 bit reset */
  __IO uint32_t LCKR; /* 0x18 */
} GPIO_TypeDef;

/* ---- SysTick (Cortex-M3 core) -------------------------------------------- */
typedef struct {
  __IO uint32_t CTRL; /* 0x00 control and status */
  __IO uint32_t LOAD; /* 0x04 reload value, 24 bits */
  __IO uint32_t VAL;  /* 0x08 current value */
  __I uint32_t CALIB; /* 0x0C calibration */
} SysTick_Type;

#define SysTick_CTRL_ENABLE_Msk ((uint32_t)0x00000001)    /* CTRL[0]: ENABLE */
#define SysTick_CTRL_TICKINT_Msk ((uint32_t)0x00000002)   /* CTRL[1]: TICKINT */
#define SysTick_CTRL_CLKSOURCE_Msk ((uint32_t)0x00000004) /* CTRL[2]: CLKSOURCE */
#define SysTick_CTRL_COUNTFLAG_Msk ((uint32_t)0x00010000) /* CTRL[16]: COUNTFLAG */
#define SysTick_LOAD_RELOAD_Msk ((uint32_t)0x00FFFFFF)    /* LOAD[23:0]: RELOAD */

/* ---- System Control Block (Cortex-M3 core) ------------------------------- */
typedef struct {
  __I uint32_t CPUID; /* 0x00 */
  __IO uint32_t ICSR; /* 0x04 */
  __IO uint32_t VTOR; /* 0x08 vector table offset */
} SCB_Type;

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

#define USART_SR_ORE ((uint32_t)0x0008)    /* SR[3]: ORE */
#define USART_SR_IDLE ((uint32_t)0x0010)   /* SR[4]: IDLE */
#define USART_SR_RXNE ((uint32_t)0x0020)   /* SR[5]: RXNE */
#define USART_SR_TC ((uint32_t)0x0040)     /* SR[6]: TC */
#define USART_SR_TXE ((uint32_t)0x0080)    /* SR[7]: TXE */
#define USART_CR1_RE ((uint32_t)0x0004)    /* CR1[2]: RE */
#define USART_CR1_TE ((uint32_t)0x0008)    /* CR1[3]: TE */
#define USART_CR1_RXNEIE ((uint32_t)0x0020) /* CR1[5]: RXNEIE */
#define USART_CR1_TCIE ((uint32_t)0x0040)  /* CR1[6]: TCIE */
#define USART_CR1_TXEIE ((uint32_t)0x0080) /* CR1[7]: TXEIE */
#define USART_CR1_UE ((uint32_t)0x2000)    /* CR1[13]: UE */
#define USART_CR3_DMAR ((uint32_t)0x0040)  /* CR3[6]: DMAR */
#define USART_CR3_DMAT ((uint32_t)0x0080)  /* CR3[7]: DMAT */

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

#define TIM_CR1_CEN ((uint32_t)0x0001)  /* CR1[0]: CEN */
#define TIM_CR1_OPM ((uint32_t)0x0008)  /* CR1[3]: OPM */
#define TIM_CR1_DIR ((uint32_t)0x0010)  /* CR1[4]: DIR */
#define TIM_CR1_CMS_0 ((uint32_t)0x0020) /* CR1[6:5]: CMS = 01 */
#define TIM_CR1_ARPE ((uint32_t)0x0080) /* CR1[7]: ARPE */
#define TIM_DIER_UIE ((uint32_t)0x0001) /* DIER[0]: UIE */
#define TIM_SR_UIF ((uint32_t)0x0001)   /* SR[0]: UIF */
#define TIM_EGR_UG ((uint32_t)0x0001)   /* EGR[0]: UG */
#define TIM_DIER_CC1IE ((uint32_t)0x0002) /* DIER[1]: CC1IE; CC2IE-CC4IE at DIER[4:2] */
#define TIM_SR_CC1IF ((uint32_t)0x0002)   /* SR[1]: CC1IF; CC2IF-CC4IF at SR[4:2] */
#define TIM_SR_CC1OF ((uint32_t)0x0200)   /* SR[9]: CC1OF; CC2OF-CC4OF at SR[12:10] */
#define TIM_CR1_CMS_1 ((uint32_t)0x0040)  /* CR1[6:5]: CMS = 10 */
/* CCMR1 and CCMR2: a byte a channel, channel 1 (3) low, 2 (4) high */
#define TIM_CCMR_CCS_TI ((uint32_t)0x01)    /* CCxS[1:0] = 01: input from the channel's own pin */
#define TIM_CCMR_CCS_PAIR ((uint32_t)0x02)  /* CCxS[1:0] = 10: input from the neighbour's pin */
#define TIM_CCMR_OCPE ((uint32_t)0x08)      /* OCxPE: CCR preloaded */
#define TIM_CCMR_OC_TOGGLE ((uint32_t)0x30) /* OCxM[2:0] = 011 */
#define TIM_CCMR_OC_PWM1 ((uint32_t)0x60)   /* OCxM[2:0] = 110 */
#define TIM_CCMR_OC_PWM2 ((uint32_t)0x70)   /* OCxM[2:0] = 111 */
#define TIM_CCMR_ICPSC_4 ((uint32_t)0x08)   /* ICxPSC[1:0] = 10: every fourth edge */
#define TIM_CCMR_ICF_MAX ((uint32_t)0xF0)   /* ICxF[3:0] = 1111: 8 samples at tDTS / 32 */
#define TIM_CCER_CC1E ((uint32_t)0x0001)    /* CCER[0]: CC1E; channel n at CCER[4n-4] */
#define TIM_CCER_CC1P ((uint32_t)0x0002)    /* CCER[1]: CC1P; channel n at CCER[4n-3] */
#define TIM_BDTR_MOE ((uint32_t)0x8000)     /* BDTR[15]: MOE */

/* ---- ADC ----------------------------------------------------------------- */
typedef struct {
  __IO uint32_t SR;    /* 0x00 */
  __IO uint32_t CR1;   /* 0x04 */
  __IO uint32_t CR2;   /* 0x08 */
  __IO uint32_t SMPR1; /* 0x0C sample times, channels 10-17 */
  __IO uint32_t SMPR2; /* 0x10 sample times, channels 0-9 */
  __IO uint32_t JOFR[4];
  __IO uint32_t HTR;   /* 0x24 */
  __IO uint32_t LTR;   /* 0x28 */
  __IO uint32_t SQR1;  /* 0x2C sequence length, SQ13-16 */
  __IO uint32_t SQR2;  /* 0x30 SQ7-12 */
  __IO uint32_t SQR3;  /* 0x34 SQ1-6 */
  __IO uint32_t JSQR;  /* 0x38 */
  __IO uint32_t JDR[4];
  __IO uint32_t DR;    /* 0x4C regular data */
} ADC_TypeDef;

#define ADC_SR_EOC ((uint32_t)0x00000002)      /* SR[1]: EOC */
#define ADC_CR1_EOCIE ((uint32_t)0x00000020)   /* CR1[5]: EOCIE */
#define ADC_CR1_SCAN ((uint32_t)0x00000100)    /* CR1[8]: SCAN */
#define ADC_CR2_ADON ((uint32_t)0x00000001)    /* CR2[0]: ADON */
#define ADC_CR2_CONT ((uint32_t)0x00000002)    /* CR2[1]: CONT */
#define ADC_CR2_CAL ((uint32_t)0x00000004)     /* CR2[2]: CAL */
#define ADC_CR2_RSTCAL ((uint32_t)0x00000008)  /* CR2[3]: RSTCAL */
#define ADC_CR2_DMA ((uint32_t)0x00000100)     /* CR2[8]: DMA */
#define ADC_CR2_TSVREFE ((uint32_t)0x00800000) /* CR2[23]: TSVREFE */

/* ---- DMA1 ---------------------------------------------------------------- */
typedef struct {
  __IO uint32_t CCR;   /* configuration */
  __IO uint32_t CNDTR; /* items left */
  __IO uint32_t CPAR;  /* peripheral address */
  __IO uint32_t CMAR;  /* memory address */
  uint32_t RESERVED;
} DMA_Channel_TypeDef;

typedef struct {
  __I uint32_t ISR;  /* 0x00 GIF, TCIF, HTIF, TEIF of channel n at ISR[4n-1:4n-4] */
  __IO uint32_t IFCR; /* 0x04 write 1 to clear */
  DMA_Channel_TypeDef CH[7];
} DMA_TypeDef;

#define DMA_CCR_EN ((uint32_t)0x0001)      /* CCR[0]: EN */
#define DMA_CCR_TCIE ((uint32_t)0x0002)    /* CCR[1]: TCIE */
#define DMA_CCR_DIR ((uint32_t)0x0010)     /* CCR[4]: DIR, read from memory */
#define DMA_CCR_CIRC ((uint32_t)0x0020)    /* CCR[5]: CIRC */
#define DMA_CCR_MINC ((uint32_t)0x0080)    /* CCR[7]: MINC */
#define DMA_CCR_PSIZE_16 ((uint32_t)0x0100) /* CCR[9:8]: PSIZE = 16 bits */
#define DMA_CCR_MSIZE_16 ((uint32_t)0x0400) /* CCR[11:10]: MSIZE = 16 bits */
#define DMA_CCR_MEM2MEM ((uint32_t)0x4000) /* CCR[14]: MEM2MEM */

#define APB1PERIPH_BASE PERIPH_BASE
#define TIM2_BASE (APB1PERIPH_BASE + 0x0000)
#define TIM3_BASE (APB1PERIPH_BASE + 0x0400)
#define TIM4_BASE (APB1PERIPH_BASE + 0x0800)
#define USART2_BASE (APB1PERIPH_BASE + 0x4400)
#define USART3_BASE (APB1PERIPH_BASE + 0x4800)
#define ADC1_BASE (APB2PERIPH_BASE + 0x2400)
#define ADC2_BASE (APB2PERIPH_BASE + 0x2800)
#define TIM1_BASE (APB2PERIPH_BASE + 0x2C00)
#define USART1_BASE (APB2PERIPH_BASE + 0x3800)
#define DMA1_BASE (AHBPERIPH_BASE + 0x0000)

/* ---- Instances ----------------------------------------------------------- */
#define TIM1 ((TIM_TypeDef *)TIM1_BASE)
#define TIM2 ((TIM_TypeDef *)TIM2_BASE)
#define TIM3 ((TIM_TypeDef *)TIM3_BASE)
#define TIM4 ((TIM_TypeDef *)TIM4_BASE)
#define USART1 ((USART_TypeDef *)USART1_BASE)
#define USART2 ((USART_TypeDef *)USART2_BASE)
#define USART3 ((USART_TypeDef *)USART3_BASE)
#define ADC1 ((ADC_TypeDef *)ADC1_BASE)
#define ADC2 ((ADC_TypeDef *)ADC2_BASE)
#define DMA1 ((DMA_TypeDef *)DMA1_BASE)
#define GPIOA ((GPIO_TypeDef *)GPIOA_BASE)
#define GPIOB ((GPIO_TypeDef *)GPIOB_BASE)
#define GPIOC ((GPIO_TypeDef *)GPIOC_BASE)
#define GPIOD ((GPIO_TypeDef *)GPIOD_BASE)
#define RCC ((RCC_TypeDef *)RCC_BASE)
#define FLASH ((FLASH_TypeDef *)FLASH_R_BASE)
#define SysTick ((SysTick_Type *)SysTick_BASE)
#define SCB ((SCB_Type *)SCB_BASE)

typedef enum { RESET = 0, SET = !RESET } FlagStatus;
typedef enum { DISABLE = 0, ENABLE = !DISABLE } FunctionalState;

#include "system_stm32f10x.h"

#ifdef __cplusplus
}
#endif

#if defined(USE_STDPERIPH_DRIVER)
#include "stm32f10x_conf.h"
#endif

#endif /* STM32F10X_H */
