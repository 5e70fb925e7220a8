/* A small peripheral library in the shape that generated projects for the
 * board are built on: handles with an Init block, HAL_StatusTypeDef results,
 * every wait measured against the millisecond tick (HAL_GetTick() -
 * tickstart > timeout), the oscillator and PLL enables and the backup
 * domain's bits written through their bit-band aliases. Only what the
 * project around it calls is here. The registers are written from RM0008. */
#ifndef HAL_PROJECT_HAL_H
#define HAL_PROJECT_HAL_H

#include <stdint.h>

#define __IO volatile

/* ---- Registers (RM0008) */

typedef struct {
  __IO uint32_t CR, CFGR, CIR, APB2RSTR, APB1RSTR, AHBENR, APB2ENR, APB1ENR, BDCR, CSR;
} RCC_TypeDef;
typedef struct {
  __IO uint32_t ACR, KEYR, OPTKEYR, SR, CR, AR;
} FLASH_TypeDef;
typedef struct {
  __IO uint32_t CRL, CRH, IDR, ODR, BSRR, BRR, LCKR;
} GPIO_TypeDef;
typedef struct {
  __IO uint32_t EVCR, MAPR;
} AFIO_TypeDef;
typedef struct {
  __IO uint32_t SR, DR, BRR, CR1, CR2, CR3, GTPR;
} USART_TypeDef;
typedef struct {
  __IO uint32_t CR1, CR2, OAR1, OAR2, DR, SR1, SR2, CCR, TRISE;
} I2C_TypeDef;
typedef struct {
  __IO uint32_t CR, CSR;
} PWR_TypeDef;
typedef struct {
  __IO uint32_t RESERVED0, DR[10], RTCCR, CR, CSR;
} BKP_TypeDef;
typedef struct {
  __IO uint32_t CRH, CRL, PRLH, PRLL, DIVH, DIVL, CNTH, CNTL, ALRH, ALRL;
} RTC_TypeDef;
typedef struct {
  __IO uint32_t CTRL, LOAD, VAL, CALIB;
} SysTick_Type;
typedef struct {
  __IO uint32_t CPUID, ICSR, VTOR, AIRCR, SCR, CCR;
  __IO uint8_t SHP[12]; /* SHPR1-3 a byte each: MemManage ... SysTick */
} SCB_Type;

#define PERIPH_BASE 0x40000000u
#define PERIPH_BB_BASE 0x42000000u
#define RCC_BASE 0x40021000u
#define PWR_BASE 0x40007000u

#define RCC ((RCC_TypeDef *)RCC_BASE)
#define FLASH ((FLASH_TypeDef *)0x40022000u)
#define GPIOA ((GPIO_TypeDef *)0x40010800u)
#define GPIOB ((GPIO_TypeDef *)0x40010C00u)
#define GPIOC ((GPIO_TypeDef *)0x40011000u)
#define GPIOD ((GPIO_TypeDef *)0x40011400u)
#define AFIO ((AFIO_TypeDef *)0x40010000u)
#define USART1 ((USART_TypeDef *)0x40013800u)
#define I2C1 ((I2C_TypeDef *)0x40005400u)
#define PWR ((PWR_TypeDef *)PWR_BASE)
#define BKP ((BKP_TypeDef *)0x40006C00u)
#define RTC ((RTC_TypeDef *)0x40002800u)
#define SysTick ((SysTick_Type *)0xE000E010u)
#define SCB ((SCB_Type *)0xE000ED00u)

/* The word of the bit-band alias that stands for bit `bit` of the
 * peripheral register at `address`. */
#define BITBAND_PERIPH(address, bit) (*(__IO uint32_t *)(PERIPH_BB_BASE + ((address)-PERIPH_BASE) * 32u + (bit)*4u))
#define RCC_CR_HSION_BB BITBAND_PERIPH(RCC_BASE + 0x00u, 0u)    /* CR[0]: HSION */
#define RCC_CR_PLLON_BB BITBAND_PERIPH(RCC_BASE + 0x00u, 24u)   /* CR[24]: PLLON */
#define RCC_BDCR_RTCEN_BB BITBAND_PERIPH(RCC_BASE + 0x20u, 15u) /* BDCR[15]: RTCEN */
#define RCC_BDCR_BDRST_BB BITBAND_PERIPH(RCC_BASE + 0x20u, 16u) /* BDCR[16]: BDRST */
#define PWR_CR_DBP_BB BITBAND_PERIPH(PWR_BASE + 0x00u, 8u)      /* CR[8]: DBP */

#define RCC_CR_HSIRDY (1u << 1)
#define RCC_CR_HSITRIM (0x1Fu << 3)
#define RCC_CR_HSEON (1u << 16)
#define RCC_CR_HSERDY (1u << 17)
#define RCC_CR_HSEBYP (1u << 18)
#define RCC_CR_CSSON (1u << 19)
#define RCC_CR_PLLON (1u << 24)
#define RCC_CR_PLLRDY (1u << 25)
#define RCC_CFGR_SW (3u << 0)
#define RCC_CFGR_SWS (3u << 2)
#define RCC_CFGR_HPRE (0xFu << 4)
#define RCC_CFGR_PPRE1 (7u << 8)
#define RCC_CFGR_PPRE2 (7u << 11)
#define RCC_CFGR_PLLSRC (1u << 16)
#define RCC_CFGR_PLLXTPRE (1u << 17)
#define RCC_CFGR_PLLMULL (0xFu << 18)
#define RCC_APB2ENR_AFIOEN (1u << 0)
#define RCC_APB2ENR_IOPAEN (1u << 2)
#define RCC_APB2ENR_IOPBEN (1u << 3)
#define RCC_APB2ENR_IOPCEN (1u << 4)
#define RCC_APB2ENR_IOPDEN (1u << 5)
#define RCC_APB2ENR_USART1EN (1u << 14)
#define RCC_APB1ENR_I2C1EN (1u << 21)
#define RCC_APB1ENR_BKPEN (1u << 27)
#define RCC_APB1ENR_PWREN (1u << 28)
#define RCC_BDCR_LSEON (1u << 0)
#define RCC_BDCR_LSERDY (1u << 1)
#define RCC_BDCR_LSEBYP (1u << 2)
#define RCC_BDCR_RTCSEL (3u << 8)
#define FLASH_ACR_LATENCY (7u << 0)
#define FLASH_ACR_PRFTBE (1u << 4)
#define PWR_CR_DBP (1u << 8)
#define AFIO_MAPR_SWJ_CFG (7u << 24)
#define AFIO_MAPR_SWJ_CFG_JTAGDISABLE (2u << 24)
#define USART_SR_TC (1u << 6)
#define USART_SR_TXE (1u << 7)
#define USART_CR1_RE (1u << 2)
#define USART_CR1_TE (1u << 3)
#define USART_CR1_PS (1u << 9)
#define USART_CR1_PCE (1u << 10)
#define USART_CR1_M (1u << 12)
#define USART_CR1_UE (1u << 13)
#define USART_CR2_CLKEN (1u << 11)
#define USART_CR2_STOP (3u << 12)
#define USART_CR2_LINEN (1u << 14)
#define USART_CR3_IREN (1u << 1)
#define USART_CR3_HDSEL (1u << 3)
#define USART_CR3_SCEN (1u << 5)
#define USART_CR3_RTSE (1u << 8)
#define USART_CR3_CTSE (1u << 9)
#define I2C_CR1_PE (1u << 0)
#define I2C_CR1_ENGC (1u << 6)
#define I2C_CR1_NOSTRETCH (1u << 7)
#define I2C_CR1_START (1u << 8)
#define I2C_CR1_STOP (1u << 9)
#define I2C_CR1_ACK (1u << 10)
#define I2C_CR1_POS (1u << 11)
#define I2C_CR1_SWRST (1u << 15)
#define I2C_CR2_FREQ (0x3Fu << 0)
#define I2C_SR1_SB (1u << 0)
#define I2C_SR1_ADDR (1u << 1)
#define I2C_SR1_BTF (1u << 2)
#define I2C_SR1_AF (1u << 10)
#define I2C_SR2_BUSY (1u << 1)
#define I2C_OAR1_BIT14 (1u << 14) /* OAR1[14]: kept at 1 by software */
#define RTC_CRL_SECF (1u << 0)
#define RTC_CRL_ALRF (1u << 1)
#define RTC_CRL_OWF (1u << 2)
#define RTC_CRL_RSF (1u << 3)
#define RTC_CRL_CNF (1u << 4)
#define RTC_CRL_RTOFF (1u << 5)
#define BKP_RTCCR_OUTPUT (7u << 7) /* RTCCR[9:7]: ASOS, ASOE, CCO */
#define SysTick_CTRL_ENABLE (1u << 0)
#define SysTick_CTRL_TICKINT (1u << 1)
#define SysTick_CTRL_CLKSOURCE (1u << 2)
#define SCB_AIRCR_VECTKEY (0x05FAu << 16)
#define SCB_AIRCR_VECTKEY_MASK (0xFFFFu << 16)
#define SCB_AIRCR_PRIGROUP (7u << 8)

#define SET_BIT(reg, bits) ((reg) |= (bits))
#define CLEAR_BIT(reg, bits) ((reg) &= ~(bits))
#define READ_BIT(reg, bits) ((reg) & (bits))
#define MODIFY_REG(reg, clear, set) ((reg) = (((reg) & ~(clear)) | (set)))

static inline void __disable_irq(void) { __asm volatile("cpsid i" ::: "memory"); }
static inline void __enable_irq(void) { __asm volatile("cpsie i" ::: "memory"); }

/* ---- The library */

typedef enum { HAL_OK = 0, HAL_ERROR = 1, HAL_BUSY = 2, HAL_TIMEOUT = 3 } HAL_StatusTypeDef;
#define HAL_MAX_DELAY 0xFFFFFFFFu
#define TICK_INT_PRIORITY 15u
#define NVIC_PRIORITYGROUP_4 3u /* four bits of preemption priority, none of subpriority */

extern uint32_t SystemCoreClock;
extern __IO uint32_t uwTick;

HAL_StatusTypeDef HAL_Init(void);
void HAL_MspInit(void);
HAL_StatusTypeDef HAL_InitTick(uint32_t priority);
void HAL_IncTick(void);
uint32_t HAL_GetTick(void);
void HAL_Delay(uint32_t delay);
void HAL_NVIC_SetPriorityGrouping(uint32_t group);

/* Clocks */
#define RCC_OSCILLATORTYPE_HSE 1u
#define RCC_OSCILLATORTYPE_HSI 2u
#define RCC_OSCILLATORTYPE_LSE 4u
#define RCC_CLOCKTYPE_SYSCLK 1u
#define RCC_CLOCKTYPE_HCLK 2u
#define RCC_CLOCKTYPE_PCLK1 4u
#define RCC_CLOCKTYPE_PCLK2 8u
#define RCC_PLLSOURCE_HSE RCC_CFGR_PLLSRC
#define RCC_PLL_MUL9 (7u << 18)
#define RCC_SYSCLKSOURCE_PLLCLK 2u
#define RCC_SYSCLK_DIV1 0u
#define RCC_HCLK_DIV1 0u
#define RCC_HCLK_DIV2 4u
#define RCC_HCLK_DIV16 7u
#define FLASH_LATENCY_2 2u
#define RCC_RTCCLKSOURCE_LSE (1u << 8)

typedef struct {
  uint32_t OscillatorType;
  int HSEState, LSEState, HSIState, PLLState;
  uint32_t HSICalibrationValue;
  uint32_t PLLSource, PLLMUL;
} RCC_OscInitTypeDef;
typedef struct {
  uint32_t ClockType, SYSCLKSource, AHBCLKDivider, APB1CLKDivider, APB2CLKDivider;
} RCC_ClkInitTypeDef;

HAL_StatusTypeDef HAL_RCC_OscConfig(const RCC_OscInitTypeDef *init);
HAL_StatusTypeDef HAL_RCC_ClockConfig(const RCC_ClkInitTypeDef *init, uint32_t latency);
HAL_StatusTypeDef HAL_RCCEx_RTCClockConfig(uint32_t source);
uint32_t HAL_RCC_GetPCLK1Freq(void);
uint32_t HAL_RCC_GetPCLK2Freq(void);

/* Pins */
#define GPIO_MODE_INPUT 0u
#define GPIO_MODE_OUTPUT_PP 1u
#define GPIO_MODE_AF_PP 2u
#define GPIO_MODE_AF_OD 3u
#define GPIO_NOPULL 0u
#define GPIO_PULLUP 1u
#define GPIO_SPEED_FREQ_LOW 2u  /* MODE 10: 2 MHz */
#define GPIO_SPEED_FREQ_HIGH 3u /* MODE 11: 50 MHz */
typedef enum { GPIO_PIN_RESET = 0, GPIO_PIN_SET } GPIO_PinState;
typedef struct {
  uint32_t Pin, Mode, Pull, Speed;
} GPIO_InitTypeDef;

void HAL_GPIO_Init(GPIO_TypeDef *port, const GPIO_InitTypeDef *init);
void HAL_GPIO_WritePin(GPIO_TypeDef *port, uint16_t pin, GPIO_PinState state);
void HAL_GPIO_TogglePin(GPIO_TypeDef *port, uint16_t pin);

/* USART */
typedef struct {
  uint32_t BaudRate, WordLength, StopBits, Parity, Mode;
} UART_InitTypeDef;
typedef struct {
  USART_TypeDef *Instance;
  UART_InitTypeDef Init;
} UART_HandleTypeDef;
#define UART_WORDLENGTH_8B 0u
#define UART_STOPBITS_1 0u
#define UART_PARITY_NONE 0u
#define UART_MODE_TX_RX (USART_CR1_TE | USART_CR1_RE)

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef *huart);
void HAL_UART_MspInit(UART_HandleTypeDef *huart);
HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef *huart, const uint8_t *data, uint16_t size, uint32_t timeout);

/* I2C */
typedef struct {
  uint32_t ClockSpeed, OwnAddress1, OwnAddress2;
} I2C_InitTypeDef;
typedef struct {
  I2C_TypeDef *Instance;
  I2C_InitTypeDef Init;
} I2C_HandleTypeDef;

HAL_StatusTypeDef HAL_I2C_Init(I2C_HandleTypeDef *hi2c);
void HAL_I2C_MspInit(I2C_HandleTypeDef *hi2c);
HAL_StatusTypeDef HAL_I2C_Master_Receive(I2C_HandleTypeDef *hi2c, uint16_t address, uint8_t *data, uint16_t size,
                                         uint32_t timeout);

/* RTC */
typedef struct {
  RTC_TypeDef *Instance;
} RTC_HandleTypeDef;
typedef struct {
  uint8_t Hours, Minutes, Seconds;
} RTC_TimeTypeDef;

HAL_StatusTypeDef HAL_RTC_Init(RTC_HandleTypeDef *hrtc);
void HAL_RTC_MspInit(RTC_HandleTypeDef *hrtc);
HAL_StatusTypeDef HAL_RTC_SetTime(RTC_HandleTypeDef *hrtc, const RTC_TimeTypeDef *time);
HAL_StatusTypeDef HAL_RTC_GetTime(RTC_HandleTypeDef *hrtc, RTC_TimeTypeDef *time);
void HAL_PWR_EnableBkUpAccess(void);

#endif
