/* A project in the shape the configuration tool generates for a Blue Pill:
 * HAL_Init, the clock tree from the 8 MHz crystal through the PLL to 72 MHz,
 * then each peripheral's MX_ set-up, and the user's loop: PC13's LED
 * toggled every HAL_Delay(500), and every second the RTC's time and an
 * LM75's temperature (at 0x48 on I2C1) printed on USART1 at 115200 baud.
 * A call that fails ends in Error_Handler. */
#include "hal.h"

#define LED_Pin (1u << 13)
#define LED_GPIO_Port GPIOC
#define LM75_ADDRESS (0x48u << 1)

UART_HandleTypeDef huart1;
I2C_HandleTypeDef hi2c1;
RTC_HandleTypeDef hrtc;

void Error_Handler(void) {
  __disable_irq();
  while (1) {
  }
}

/* HSE 8 MHz, PLL x9: SYSCLK and HCLK 72 MHz, PCLK1 36 MHz, PCLK2 72 MHz,
 * two wait states; the LSE for the RTC. */
static void SystemClock_Config(void) {
  const RCC_OscInitTypeDef osc = {
      .OscillatorType = RCC_OSCILLATORTYPE_HSE | RCC_OSCILLATORTYPE_HSI | RCC_OSCILLATORTYPE_LSE,
      .HSEState = 1,
      .LSEState = 1,
      .HSIState = 1,
      .PLLState = 1,
      .HSICalibrationValue = 16u,
      .PLLSource = RCC_PLLSOURCE_HSE,
      .PLLMUL = RCC_PLL_MUL9};
  if (HAL_RCC_OscConfig(&osc) != HAL_OK) Error_Handler();
  const RCC_ClkInitTypeDef clk = {
      .ClockType = RCC_CLOCKTYPE_HCLK | RCC_CLOCKTYPE_SYSCLK | RCC_CLOCKTYPE_PCLK1 | RCC_CLOCKTYPE_PCLK2,
      .SYSCLKSource = RCC_SYSCLKSOURCE_PLLCLK,
      .AHBCLKDivider = RCC_SYSCLK_DIV1,
      .APB1CLKDivider = RCC_HCLK_DIV2,
      .APB2CLKDivider = RCC_HCLK_DIV1};
  if (HAL_RCC_ClockConfig(&clk, FLASH_LATENCY_2) != HAL_OK) Error_Handler();
  if (HAL_RCCEx_RTCClockConfig(RCC_RTCCLKSOURCE_LSE) != HAL_OK) Error_Handler();
}

static void MX_GPIO_Init(void) {
  SET_BIT(RCC->APB2ENR, RCC_APB2ENR_IOPCEN | RCC_APB2ENR_IOPDEN | RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN);
  HAL_GPIO_WritePin(LED_GPIO_Port, LED_Pin, GPIO_PIN_RESET);
  const GPIO_InitTypeDef led = {LED_Pin, GPIO_MODE_OUTPUT_PP, GPIO_NOPULL, GPIO_SPEED_FREQ_LOW};
  HAL_GPIO_Init(LED_GPIO_Port, &led);
}

static void MX_I2C1_Init(void) {
  hi2c1.Instance = I2C1;
  hi2c1.Init.ClockSpeed = 100000u;
  hi2c1.Init.OwnAddress1 = 0u;
  hi2c1.Init.OwnAddress2 = 0u;
  if (HAL_I2C_Init(&hi2c1) != HAL_OK) Error_Handler();
}

/* The clock set to 12:00:00. */
static void MX_RTC_Init(void) {
  hrtc.Instance = RTC;
  if (HAL_RTC_Init(&hrtc) != HAL_OK) Error_Handler();
  const RTC_TimeTypeDef noon = {12u, 0u, 0u};
  if (HAL_RTC_SetTime(&hrtc, &noon) != HAL_OK) Error_Handler();
}

static void MX_USART1_UART_Init(void) {
  huart1.Instance = USART1;
  huart1.Init.BaudRate = 115200u;
  huart1.Init.WordLength = UART_WORDLENGTH_8B;
  huart1.Init.StopBits = UART_STOPBITS_1;
  huart1.Init.Parity = UART_PARITY_NONE;
  huart1.Init.Mode = UART_MODE_TX_RX;
  if (HAL_UART_Init(&huart1) != HAL_OK) Error_Handler();
}

/* USER CODE: "hh:mm:ss 25.5 C", or "hh:mm:ss no sensor". */
static char *put_two_digits(char *to, unsigned value) {
  *to++ = (char)('0' + value / 10u);
  *to++ = (char)('0' + value % 10u);
  return to;
}

static void report_temperature(void) {
  char line[32];
  char *p = line;
  RTC_TimeTypeDef now;
  HAL_RTC_GetTime(&hrtc, &now);
  p = put_two_digits(p, now.Hours);
  *p++ = ':';
  p = put_two_digits(p, now.Minutes);
  *p++ = ':';
  p = put_two_digits(p, now.Seconds);
  *p++ = ' ';
  uint8_t raw[2];
  if (HAL_I2C_Master_Receive(&hi2c1, LM75_ADDRESS, raw, 2u, 100u) == HAL_OK) {
    /* D15:D7, two's complement in half degrees */
    const int half_degrees = (int16_t)((uint16_t)(raw[0] << 8 | raw[1])) >> 7;
    const unsigned magnitude = (unsigned)(half_degrees < 0 ? -half_degrees : half_degrees);
    if (half_degrees < 0) *p++ = '-';
    if (magnitude / 2u >= 100u) *p++ = (char)('0' + magnitude / 200u);
    if (magnitude / 2u >= 10u) *p++ = (char)('0' + magnitude / 20u % 10u);
    *p++ = (char)('0' + magnitude / 2u % 10u);
    *p++ = '.';
    *p++ = magnitude % 2u ? '5' : '0';
    *p++ = ' ';
    *p++ = 'C';
  } else {
    for (const char *s = "no sensor"; *s; ++s) *p++ = *s;
  }
  *p++ = '\r';
  *p++ = '\n';
  HAL_UART_Transmit(&huart1, (const uint8_t *)line, (uint16_t)(p - line), 100u);
}

int main(void) {
  HAL_Init();
  SystemClock_Config();
  MX_GPIO_Init();
  MX_I2C1_Init();
  MX_RTC_Init();
  MX_USART1_UART_Init();

  uint32_t blinks = 0;
  while (1) {
    HAL_GPIO_TogglePin(LED_GPIO_Port, LED_Pin);
    HAL_Delay(500);
    if (++blinks % 2u == 0u) report_temperature();
  }
}
