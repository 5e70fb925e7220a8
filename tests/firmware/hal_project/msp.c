/* The project's low-level set-up of each peripheral it uses: clocks, pins
 * and the backup domain, called from the library's Init calls. */
#include "hal.h"

/* A clock enable, read back so the peripheral is clocked before its first
 * access. */
#define CLOCK_ENABLE(reg, bit)                 \
  do {                                         \
    SET_BIT(reg, bit);                         \
    __IO uint32_t tmpreg = READ_BIT(reg, bit); \
    (void)tmpreg;                              \
  } while (0)

void HAL_MspInit(void) {
  CLOCK_ENABLE(RCC->APB2ENR, RCC_APB2ENR_AFIOEN);
  CLOCK_ENABLE(RCC->APB1ENR, RCC_APB1ENR_PWREN);
  /* serial wire debug kept, JTAG's pins freed */
  MODIFY_REG(AFIO->MAPR, AFIO_MAPR_SWJ_CFG, AFIO_MAPR_SWJ_CFG_JTAGDISABLE);
}

/* PA9 TX as an alternate-function push-pull output, PA10 RX an input. */
void HAL_UART_MspInit(UART_HandleTypeDef *huart) {
  if (huart->Instance != USART1) return;
  CLOCK_ENABLE(RCC->APB2ENR, RCC_APB2ENR_USART1EN);
  CLOCK_ENABLE(RCC->APB2ENR, RCC_APB2ENR_IOPAEN);
  GPIO_InitTypeDef pins = {1u << 9, GPIO_MODE_AF_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
  HAL_GPIO_Init(GPIOA, &pins);
  pins = (GPIO_InitTypeDef){1u << 10, GPIO_MODE_INPUT, GPIO_NOPULL, 0u};
  HAL_GPIO_Init(GPIOA, &pins);
}

/* PB6 SCL and PB7 SDA as alternate-function open-drain outputs. */
void HAL_I2C_MspInit(I2C_HandleTypeDef *hi2c) {
  if (hi2c->Instance != I2C1) return;
  CLOCK_ENABLE(RCC->APB2ENR, RCC_APB2ENR_IOPBEN);
  const GPIO_InitTypeDef pins = {1u << 6 | 1u << 7, GPIO_MODE_AF_OD, GPIO_NOPULL, GPIO_SPEED_FREQ_HIGH};
  HAL_GPIO_Init(GPIOB, &pins);
  CLOCK_ENABLE(RCC->APB1ENR, RCC_APB1ENR_I2C1EN);
}

/* The backup domain opened, BKP clocked, the RTC's clock on. */
void HAL_RTC_MspInit(RTC_HandleTypeDef *hrtc) {
  if (hrtc->Instance != RTC) return;
  HAL_PWR_EnableBkUpAccess();
  CLOCK_ENABLE(RCC->APB1ENR, RCC_APB1ENR_BKPEN);
  RCC_BDCR_RTCEN_BB = 1u;
}
