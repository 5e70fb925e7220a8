/* The library's calls: the tick, the clock tree, pins, USART transmission,
 * I2C master reception and the RTC, each wait bounded by a timeout in
 * milliseconds of the tick. */
#include "hal.h"

#define HSE_TIMEOUT_VALUE 100u
#define HSI_TIMEOUT_VALUE 2u
#define LSE_TIMEOUT_VALUE 5000u
#define PLL_TIMEOUT_VALUE 2u
#define CLOCKSWITCH_TIMEOUT_VALUE 5000u
#define DBP_TIMEOUT_VALUE 100u
#define RTC_TIMEOUT_VALUE 1000u
#define I2C_TIMEOUT_BUSY_FLAG 25u
#define HSE_VALUE 8000000u
#define HSI_VALUE 8000000u
#define LSE_VALUE 32768u

__IO uint32_t uwTick;
static uint32_t uwTickPrio = 16u; /* none yet */
static const uint8_t AHBPrescTable[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};
static const uint8_t APBPrescTable[8] = {0, 0, 0, 0, 1, 2, 3, 4};

/* ---- Core and tick */

void HAL_NVIC_SetPriorityGrouping(uint32_t group) {
  uint32_t reg = SCB->AIRCR;
  reg &= ~(SCB_AIRCR_VECTKEY_MASK | SCB_AIRCR_PRIGROUP);
  SCB->AIRCR = reg | SCB_AIRCR_VECTKEY | (group << 8);
}

/* Priorities of the system handlers are bytes of SHPR1-3, four bits used:
 * with grouping 4 the preemption priority is the whole of them. */
static void HAL_NVIC_SetSystemPriority(int handler, uint32_t preempt) {
  SCB->SHP[handler - 4] = (uint8_t)(preempt << 4);
}

HAL_StatusTypeDef HAL_InitTick(uint32_t priority) {
  const uint32_t ticks = SystemCoreClock / 1000u;
  if (ticks - 1u > 0xFFFFFFu) return HAL_ERROR;
  SysTick->LOAD = ticks - 1u;
  HAL_NVIC_SetSystemPriority(15, 15u);
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE | SysTick_CTRL_TICKINT | SysTick_CTRL_ENABLE;
  if (priority > 15u) return HAL_ERROR;
  HAL_NVIC_SetSystemPriority(15, priority);
  uwTickPrio = priority;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_Init(void) {
  SET_BIT(FLASH->ACR, FLASH_ACR_PRFTBE);
  HAL_NVIC_SetPriorityGrouping(NVIC_PRIORITYGROUP_4);
  HAL_InitTick(TICK_INT_PRIORITY);
  HAL_MspInit();
  return HAL_OK;
}

__attribute__((weak)) void HAL_MspInit(void) {}

__attribute__((weak)) void HAL_IncTick(void) { uwTick += 1u; }

__attribute__((weak)) uint32_t HAL_GetTick(void) { return uwTick; }

/* At least `delay` whole milliseconds: one tick more, since the first may
 * be nearly over. The core polls the count; the tick's interrupt moves it. */
__attribute__((weak)) void HAL_Delay(uint32_t delay) {
  const uint32_t tickstart = HAL_GetTick();
  uint32_t wait = delay;
  if (wait < HAL_MAX_DELAY) wait += 1u;
  while ((HAL_GetTick() - tickstart) < wait) {
  }
}

/* ---- Clocks */

/* Waits until READ_BIT(*reg, bits) is `set` (or not), for at most `timeout`
 * milliseconds. */
static HAL_StatusTypeDef wait_for(const __IO uint32_t *reg, uint32_t bits, int set, uint32_t timeout) {
  const uint32_t tickstart = HAL_GetTick();
  while ((READ_BIT(*reg, bits) != 0) != set) {
    if ((HAL_GetTick() - tickstart) > timeout) return HAL_TIMEOUT;
  }
  return HAL_OK;
}

HAL_StatusTypeDef HAL_RCC_OscConfig(const RCC_OscInitTypeDef *init) {
  if (init->OscillatorType & RCC_OSCILLATORTYPE_HSE) {
    if (init->HSEState) {
      SET_BIT(RCC->CR, RCC_CR_HSEON);
    } else {
      CLEAR_BIT(RCC->CR, RCC_CR_HSEON);
      CLEAR_BIT(RCC->CR, RCC_CR_HSEBYP);
    }
    if (wait_for(&RCC->CR, RCC_CR_HSERDY, init->HSEState, HSE_TIMEOUT_VALUE) != HAL_OK) return HAL_TIMEOUT;
  }
  if (init->OscillatorType & RCC_OSCILLATORTYPE_HSI) {
    RCC_CR_HSION_BB = init->HSIState ? 1u : 0u;
    if (wait_for(&RCC->CR, RCC_CR_HSIRDY, init->HSIState, HSI_TIMEOUT_VALUE) != HAL_OK) return HAL_TIMEOUT;
    if (init->HSIState) MODIFY_REG(RCC->CR, RCC_CR_HSITRIM, init->HSICalibrationValue << 3);
  }
  if (init->OscillatorType & RCC_OSCILLATORTYPE_LSE) {
    /* the crystal's bits are in the backup domain */
    const int pwr_was_on = READ_BIT(RCC->APB1ENR, RCC_APB1ENR_PWREN) != 0;
    if (!pwr_was_on) SET_BIT(RCC->APB1ENR, RCC_APB1ENR_PWREN);
    if (!READ_BIT(PWR->CR, PWR_CR_DBP)) {
      SET_BIT(PWR->CR, PWR_CR_DBP);
      if (wait_for(&PWR->CR, PWR_CR_DBP, 1, DBP_TIMEOUT_VALUE) != HAL_OK) return HAL_TIMEOUT;
    }
    if (init->LSEState) {
      SET_BIT(RCC->BDCR, RCC_BDCR_LSEON);
    } else {
      CLEAR_BIT(RCC->BDCR, RCC_BDCR_LSEON);
      CLEAR_BIT(RCC->BDCR, RCC_BDCR_LSEBYP);
    }
    if (wait_for(&RCC->BDCR, RCC_BDCR_LSERDY, init->LSEState, LSE_TIMEOUT_VALUE) != HAL_OK) return HAL_TIMEOUT;
    if (!pwr_was_on) CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_PWREN);
  }
  if (init->PLLState) {
    if ((RCC->CFGR & RCC_CFGR_SWS) == (RCC_SYSCLKSOURCE_PLLCLK << 2)) return HAL_ERROR; /* in use */
    RCC_CR_PLLON_BB = 0u;
    if (wait_for(&RCC->CR, RCC_CR_PLLRDY, 0, PLL_TIMEOUT_VALUE) != HAL_OK) return HAL_TIMEOUT;
    MODIFY_REG(RCC->CFGR, RCC_CFGR_PLLXTPRE, 0u); /* HSE undivided */
    MODIFY_REG(RCC->CFGR, RCC_CFGR_PLLSRC | RCC_CFGR_PLLMULL, init->PLLSource | init->PLLMUL);
    RCC_CR_PLLON_BB = 1u;
    if (wait_for(&RCC->CR, RCC_CR_PLLRDY, 1, PLL_TIMEOUT_VALUE) != HAL_OK) return HAL_TIMEOUT;
  }
  return HAL_OK;
}

static uint32_t HAL_RCC_GetSysClockFreq(void) {
  const uint32_t cfgr = RCC->CFGR;
  switch (cfgr & RCC_CFGR_SWS) {
    case 1u << 2:
      return HSE_VALUE;
    case 2u << 2: {
      const uint32_t mul = ((cfgr & RCC_CFGR_PLLMULL) >> 18) + 2u;
      if (!(cfgr & RCC_CFGR_PLLSRC)) return HSI_VALUE / 2u * mul;
      return ((cfgr & RCC_CFGR_PLLXTPRE) ? HSE_VALUE / 2u : HSE_VALUE) * mul;
    }
    default:
      return HSI_VALUE;
  }
}

HAL_StatusTypeDef HAL_RCC_ClockConfig(const RCC_ClkInitTypeDef *init, uint32_t latency) {
  if (latency > (FLASH->ACR & FLASH_ACR_LATENCY)) {
    MODIFY_REG(FLASH->ACR, FLASH_ACR_LATENCY, latency);
    if ((FLASH->ACR & FLASH_ACR_LATENCY) != latency) return HAL_ERROR;
  }
  if (init->ClockType & RCC_CLOCKTYPE_HCLK) {
    /* the buses at their slowest while HCLK changes */
    if (init->ClockType & RCC_CLOCKTYPE_PCLK1) MODIFY_REG(RCC->CFGR, RCC_CFGR_PPRE1, RCC_HCLK_DIV16 << 8);
    if (init->ClockType & RCC_CLOCKTYPE_PCLK2) MODIFY_REG(RCC->CFGR, RCC_CFGR_PPRE2, RCC_HCLK_DIV16 << 11);
    MODIFY_REG(RCC->CFGR, RCC_CFGR_HPRE, init->AHBCLKDivider << 4);
  }
  if (init->ClockType & RCC_CLOCKTYPE_SYSCLK) {
    if (init->SYSCLKSource == RCC_SYSCLKSOURCE_PLLCLK && !READ_BIT(RCC->CR, RCC_CR_PLLRDY)) return HAL_ERROR;
    MODIFY_REG(RCC->CFGR, RCC_CFGR_SW, init->SYSCLKSource);
    const uint32_t tickstart = HAL_GetTick();
    while ((RCC->CFGR & RCC_CFGR_SWS) != (init->SYSCLKSource << 2)) {
      if ((HAL_GetTick() - tickstart) > CLOCKSWITCH_TIMEOUT_VALUE) return HAL_TIMEOUT;
    }
  }
  if (latency < (FLASH->ACR & FLASH_ACR_LATENCY)) {
    MODIFY_REG(FLASH->ACR, FLASH_ACR_LATENCY, latency);
    if ((FLASH->ACR & FLASH_ACR_LATENCY) != latency) return HAL_ERROR;
  }
  if (init->ClockType & RCC_CLOCKTYPE_PCLK1) MODIFY_REG(RCC->CFGR, RCC_CFGR_PPRE1, init->APB1CLKDivider << 8);
  if (init->ClockType & RCC_CLOCKTYPE_PCLK2) MODIFY_REG(RCC->CFGR, RCC_CFGR_PPRE2, init->APB2CLKDivider << 11);
  SystemCoreClock = HAL_RCC_GetSysClockFreq() >> AHBPrescTable[(RCC->CFGR & RCC_CFGR_HPRE) >> 4];
  return HAL_InitTick(uwTickPrio);
}

uint32_t HAL_RCC_GetPCLK1Freq(void) { return SystemCoreClock >> APBPrescTable[(RCC->CFGR & RCC_CFGR_PPRE1) >> 8]; }

uint32_t HAL_RCC_GetPCLK2Freq(void) { return SystemCoreClock >> APBPrescTable[(RCC->CFGR & RCC_CFGR_PPRE2) >> 11]; }

/* RTCSEL is set once: another source takes a backup domain reset, which
 * keeps the rest of BDCR (the crystal's enable among it) as it was. */
HAL_StatusTypeDef HAL_RCCEx_RTCClockConfig(uint32_t source) {
  const int pwr_was_on = READ_BIT(RCC->APB1ENR, RCC_APB1ENR_PWREN) != 0;
  if (!pwr_was_on) SET_BIT(RCC->APB1ENR, RCC_APB1ENR_PWREN);
  if (!READ_BIT(PWR->CR, PWR_CR_DBP)) {
    SET_BIT(PWR->CR, PWR_CR_DBP);
    if (wait_for(&PWR->CR, PWR_CR_DBP, 1, DBP_TIMEOUT_VALUE) != HAL_OK) return HAL_TIMEOUT;
  }
  const uint32_t selected = RCC->BDCR & RCC_BDCR_RTCSEL;
  if (selected != 0u && selected != source) {
    const uint32_t kept = RCC->BDCR & ~RCC_BDCR_RTCSEL;
    RCC_BDCR_BDRST_BB = 1u;
    RCC_BDCR_BDRST_BB = 0u;
    RCC->BDCR = kept;
    if ((kept & RCC_BDCR_LSEON) && wait_for(&RCC->BDCR, RCC_BDCR_LSERDY, 1, LSE_TIMEOUT_VALUE) != HAL_OK)
      return HAL_TIMEOUT;
  }
  MODIFY_REG(RCC->BDCR, RCC_BDCR_RTCSEL, source);
  if (!pwr_was_on) CLEAR_BIT(RCC->APB1ENR, RCC_APB1ENR_PWREN);
  return HAL_OK;
}

/* ---- Pins */

/* CNF[1:0] MODE[1:0] of each pin in `init->Pin`, by read-modify-write of
 * CRL or CRH; a pull-up or -down through BSRR or BRR. */
void HAL_GPIO_Init(GPIO_TypeDef *port, const GPIO_InitTypeDef *init) {
  for (uint32_t position = 0; position < 16u; ++position) {
    const uint32_t pin = 1u << position;
    if (!(init->Pin & pin)) continue;
    uint32_t config;
    switch (init->Mode) {
      case GPIO_MODE_OUTPUT_PP:
        config = init->Speed; /* CNF 00 */
        break;
      case GPIO_MODE_AF_PP:
        config = init->Speed | 0x8u; /* CNF 10 */
        break;
      case GPIO_MODE_AF_OD:
        config = init->Speed | 0xCu; /* CNF 11 */
        break;
      default:
        if (init->Pull == GPIO_NOPULL) {
          config = 0x4u; /* CNF 01: floating */
        } else {
          config = 0x8u; /* CNF 10: pulled */
          if (init->Pull == GPIO_PULLUP)
            port->BSRR = pin;
          else
            port->BRR = pin;
        }
        break;
    }
    __IO uint32_t *reg = position < 8u ? &port->CRL : &port->CRH;
    const uint32_t offset = (position & 7u) * 4u;
    MODIFY_REG(*reg, 0xFu << offset, config << offset);
  }
}

void HAL_GPIO_WritePin(GPIO_TypeDef *port, uint16_t pin, GPIO_PinState state) {
  port->BSRR = state != GPIO_PIN_RESET ? pin : (uint32_t)pin << 16;
}

void HAL_GPIO_TogglePin(GPIO_TypeDef *port, uint16_t pin) {
  const uint32_t odr = port->ODR;
  port->BSRR = ((odr & pin) << 16) | (~odr & pin);
}

/* ---- USART */

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef *huart) {
  USART_TypeDef *usart = huart->Instance;
  HAL_UART_MspInit(huart);
  CLEAR_BIT(usart->CR1, USART_CR1_UE);
  MODIFY_REG(usart->CR2, USART_CR2_STOP, huart->Init.StopBits);
  MODIFY_REG(usart->CR1, USART_CR1_M | USART_CR1_PCE | USART_CR1_PS | USART_CR1_TE | USART_CR1_RE,
             huart->Init.WordLength | huart->Init.Parity | huart->Init.Mode);
  MODIFY_REG(usart->CR3, USART_CR3_RTSE | USART_CR3_CTSE, 0u);
  /* USARTDIV = PCLK / (16 x baud rate) in 12.4 fixed point, rounded */
  const uint32_t pclk = usart == USART1 ? HAL_RCC_GetPCLK2Freq() : HAL_RCC_GetPCLK1Freq();
  usart->BRR = (pclk + huart->Init.BaudRate / 2u) / huart->Init.BaudRate;
  CLEAR_BIT(usart->CR2, USART_CR2_LINEN | USART_CR2_CLKEN);
  CLEAR_BIT(usart->CR3, USART_CR3_SCEN | USART_CR3_HDSEL | USART_CR3_IREN);
  SET_BIT(usart->CR1, USART_CR1_UE);
  return HAL_OK;
}

__attribute__((weak)) void HAL_UART_MspInit(UART_HandleTypeDef *huart) { (void)huart; }

static HAL_StatusTypeDef UART_WaitOnFlagUntilTimeout(USART_TypeDef *usart, uint32_t flag, uint32_t tickstart,
                                                     uint32_t timeout) {
  while (!READ_BIT(usart->SR, flag)) {
    if (timeout != HAL_MAX_DELAY && (timeout == 0u || (HAL_GetTick() - tickstart) > timeout)) return HAL_TIMEOUT;
  }
  return HAL_OK;
}

HAL_StatusTypeDef HAL_UART_Transmit(UART_HandleTypeDef *huart, const uint8_t *data, uint16_t size, uint32_t timeout) {
  if (data == 0 || size == 0u) return HAL_ERROR;
  const uint32_t tickstart = HAL_GetTick();
  for (uint16_t i = 0; i < size; ++i) {
    if (UART_WaitOnFlagUntilTimeout(huart->Instance, USART_SR_TXE, tickstart, timeout) != HAL_OK) return HAL_TIMEOUT;
    huart->Instance->DR = data[i];
  }
  return UART_WaitOnFlagUntilTimeout(huart->Instance, USART_SR_TC, tickstart, timeout);
}

/* ---- I2C */

HAL_StatusTypeDef HAL_I2C_Init(I2C_HandleTypeDef *hi2c) {
  I2C_TypeDef *i2c = hi2c->Instance;
  HAL_I2C_MspInit(hi2c);
  CLEAR_BIT(i2c->CR1, I2C_CR1_PE);
  SET_BIT(i2c->CR1, I2C_CR1_SWRST);
  CLEAR_BIT(i2c->CR1, I2C_CR1_SWRST);
  const uint32_t pclk1 = HAL_RCC_GetPCLK1Freq();
  const uint32_t freq = pclk1 / 1000000u;
  if (hi2c->Init.ClockSpeed > 100000u || pclk1 < 2000000u) return HAL_ERROR; /* standard mode only */
  MODIFY_REG(i2c->CR2, I2C_CR2_FREQ, freq);
  i2c->TRISE = freq + 1u; /* 1000 ns of rise time */
  uint32_t ccr = pclk1 / (hi2c->Init.ClockSpeed * 2u);
  if (ccr < 4u) ccr = 4u;
  i2c->CCR = ccr; /* CCR[15]: F/S 0, standard mode */
  MODIFY_REG(i2c->CR1, I2C_CR1_ENGC | I2C_CR1_NOSTRETCH, 0u);
  i2c->OAR1 = I2C_OAR1_BIT14 | hi2c->Init.OwnAddress1;
  i2c->OAR2 = hi2c->Init.OwnAddress2;
  SET_BIT(i2c->CR1, I2C_CR1_PE);
  return HAL_OK;
}

__attribute__((weak)) void HAL_I2C_MspInit(I2C_HandleTypeDef *hi2c) { (void)hi2c; }

static HAL_StatusTypeDef I2C_WaitOnFlagUntilTimeout(const __IO uint32_t *reg, uint32_t flag, int set, uint32_t timeout,
                                                    uint32_t tickstart) {
  while ((READ_BIT(*reg, flag) != 0) != set) {
    if (timeout != HAL_MAX_DELAY && (timeout == 0u || (HAL_GetTick() - tickstart) > timeout)) return HAL_TIMEOUT;
  }
  return HAL_OK;
}

/* ADDR, or AF when nothing acknowledged the address: then a STOP, AF
 * cleared, and an error. */
static HAL_StatusTypeDef I2C_WaitOnMasterAddressFlagUntilTimeout(I2C_TypeDef *i2c, uint32_t timeout,
                                                                 uint32_t tickstart) {
  while (!READ_BIT(i2c->SR1, I2C_SR1_ADDR)) {
    if (READ_BIT(i2c->SR1, I2C_SR1_AF)) {
      SET_BIT(i2c->CR1, I2C_CR1_STOP);
      i2c->SR1 = ~I2C_SR1_AF; /* rc_w0 */
      return HAL_ERROR;
    }
    if (timeout != HAL_MAX_DELAY && (timeout == 0u || (HAL_GetTick() - tickstart) > timeout)) return HAL_TIMEOUT;
  }
  return HAL_OK;
}

/* SR1 then SR2 read: ADDR cleared, the transfer goes on. */
static void I2C_ClearAddrFlag(I2C_TypeDef *i2c) {
  __IO uint32_t tmpreg = i2c->SR1;
  tmpreg = i2c->SR2;
  (void)tmpreg;
}

/* The two-byte reception RM0008 lays out for the master receiver: POS set
 * before the data, ADDR cleared, ACK cleared at once (the second byte is not
 * acknowledged), BTF with both bytes in, STOP, DR read twice. The tick's
 * interrupt is held off where a late step would cost the byte. */
HAL_StatusTypeDef HAL_I2C_Master_Receive(I2C_HandleTypeDef *hi2c, uint16_t address, uint8_t *data, uint16_t size,
                                         uint32_t timeout) {
  I2C_TypeDef *i2c = hi2c->Instance;
  const uint32_t tickstart = HAL_GetTick();
  if (size != 2u) return HAL_ERROR; /* the one size this project reads */
  if (I2C_WaitOnFlagUntilTimeout(&i2c->SR2, I2C_SR2_BUSY, 0, I2C_TIMEOUT_BUSY_FLAG, tickstart) != HAL_OK)
    return HAL_BUSY;
  if (!READ_BIT(i2c->CR1, I2C_CR1_PE)) SET_BIT(i2c->CR1, I2C_CR1_PE);
  CLEAR_BIT(i2c->CR1, I2C_CR1_POS);
  SET_BIT(i2c->CR1, I2C_CR1_ACK);
  SET_BIT(i2c->CR1, I2C_CR1_START);
  if (I2C_WaitOnFlagUntilTimeout(&i2c->SR1, I2C_SR1_SB, 1, timeout, tickstart) != HAL_OK) return HAL_TIMEOUT;
  i2c->DR = (uint8_t)(address | 1u);
  const HAL_StatusTypeDef addressed = I2C_WaitOnMasterAddressFlagUntilTimeout(i2c, timeout, tickstart);
  if (addressed != HAL_OK) return addressed;
  SET_BIT(i2c->CR1, I2C_CR1_POS);
  __disable_irq();
  I2C_ClearAddrFlag(i2c);
  CLEAR_BIT(i2c->CR1, I2C_CR1_ACK);
  __enable_irq();
  if (I2C_WaitOnFlagUntilTimeout(&i2c->SR1, I2C_SR1_BTF, 1, timeout, tickstart) != HAL_OK) return HAL_TIMEOUT;
  __disable_irq();
  SET_BIT(i2c->CR1, I2C_CR1_STOP);
  data[0] = (uint8_t)i2c->DR;
  __enable_irq();
  data[1] = (uint8_t)i2c->DR;
  return HAL_OK;
}

/* ---- RTC */

void HAL_PWR_EnableBkUpAccess(void) { PWR_CR_DBP_BB = 1u; }

static HAL_StatusTypeDef RTC_EnterInitMode(RTC_TypeDef *rtc) {
  if (wait_for(&rtc->CRL, RTC_CRL_RTOFF, 1, RTC_TIMEOUT_VALUE) != HAL_OK) return HAL_TIMEOUT;
  SET_BIT(rtc->CRL, RTC_CRL_CNF);
  return HAL_OK;
}

static HAL_StatusTypeDef RTC_ExitInitMode(RTC_TypeDef *rtc) {
  CLEAR_BIT(rtc->CRL, RTC_CRL_CNF);
  return wait_for(&rtc->CRL, RTC_CRL_RTOFF, 1, RTC_TIMEOUT_VALUE);
}

/* RSF cleared, then set again by the next RTCCLK edge: the APB side is in
 * step with the counter. */
static HAL_StatusTypeDef HAL_RTC_WaitForSynchro(RTC_TypeDef *rtc) {
  CLEAR_BIT(rtc->CRL, RTC_CRL_RSF);
  return wait_for(&rtc->CRL, RTC_CRL_RSF, 1, RTC_TIMEOUT_VALUE);
}

HAL_StatusTypeDef HAL_RTC_Init(RTC_HandleTypeDef *hrtc) {
  RTC_TypeDef *rtc = hrtc->Instance;
  HAL_RTC_MspInit(hrtc);
  if (HAL_RTC_WaitForSynchro(rtc) != HAL_OK) return HAL_ERROR;
  if (RTC_EnterInitMode(rtc) != HAL_OK) return HAL_ERROR;
  CLEAR_BIT(rtc->CRL, RTC_CRL_OWF | RTC_CRL_ALRF | RTC_CRL_SECF);
  MODIFY_REG(BKP->RTCCR, BKP_RTCCR_OUTPUT, 0u); /* no output on the tamper pin */
  const uint32_t prescaler = LSE_VALUE - 1u;    /* a second */
  MODIFY_REG(rtc->PRLH, 0xFu, prescaler >> 16);
  MODIFY_REG(rtc->PRLL, 0xFFFFu, prescaler & 0xFFFFu);
  return RTC_ExitInitMode(rtc) == HAL_OK ? HAL_OK : HAL_ERROR;
}

__attribute__((weak)) void HAL_RTC_MspInit(RTC_HandleTypeDef *hrtc) { (void)hrtc; }

HAL_StatusTypeDef HAL_RTC_SetTime(RTC_HandleTypeDef *hrtc, const RTC_TimeTypeDef *time) {
  RTC_TypeDef *rtc = hrtc->Instance;
  const uint32_t counter = time->Hours * 3600u + time->Minutes * 60u + time->Seconds;
  if (RTC_EnterInitMode(rtc) != HAL_OK) return HAL_ERROR;
  rtc->CNTH = counter >> 16;
  rtc->CNTL = counter & 0xFFFFu;
  if (RTC_ExitInitMode(rtc) != HAL_OK) return HAL_ERROR;
  CLEAR_BIT(rtc->CRL, RTC_CRL_SECF | RTC_CRL_OWF);
  return HAL_OK;
}

/* CNTH, CNTL, CNTH again: a carry between the halves is read anew. */
HAL_StatusTypeDef HAL_RTC_GetTime(RTC_HandleTypeDef *hrtc, RTC_TimeTypeDef *time) {
  RTC_TypeDef *rtc = hrtc->Instance;
  uint16_t high = (uint16_t)rtc->CNTH;
  uint16_t low = (uint16_t)rtc->CNTL;
  const uint16_t high_again = (uint16_t)rtc->CNTH;
  /* cppcheck-suppress knownConditionTrueFalse ; CNTH is read twice, and counts between the reads */
  if (high_again != high) {
    high = high_again;
    low = (uint16_t)rtc->CNTL;
  }
  const uint32_t counter = (uint32_t)high << 16 | low;
  const uint32_t seconds_of_day = counter % 86400u;
  time->Hours = (uint8_t)(seconds_of_day / 3600u);
  time->Minutes = (uint8_t)(seconds_of_day / 60u % 60u);
  time->Seconds = (uint8_t)(seconds_of_day % 60u);
  return HAL_OK;
}
