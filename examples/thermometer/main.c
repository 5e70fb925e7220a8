/* A thermometer: every 500 ms, from TIM2's interrupt, ADC1 converts the
 * chip's temperature sensor and the voltage on PA1; the screen shows both
 * and USART1 (115200 baud, TX on PA9) prints them. A button on PA0, to
 * ground against the pin's pull-up, switches between two screens through
 * EXTI line 0: the readings as numbers, or PA1 as a bar. After twelve
 * readings the thermometer stops and sleeps. */
#include "Vistrel.h"

#define MODULE 0
#define READINGS 12

#define TEMPERATURE_CHANNEL 16
#define PA1_CHANNEL 1

static volatile uint32_t ticks;
static volatile uint32_t screen_wanted;

void TIM2_IRQHandler(void) {
  TIM2->SR = ~TIM_SR_UIF; /* rc_w0: UIF alone cleared */
  ticks++;
}

void EXTI0_IRQHandler(void) {
  EXTI->PR = EXTI_PR_PR0; /* PR: write 1 to clear */
  screen_wanted ^= 1u;
}

static void serial_print(const char *text) {
  while (*text) {
    while (!(USART1->SR & USART_SR_TXE)) {
    }
    USART1->DR = (uint8_t)*text++;
  }
}

static uint32_t convert(uint32_t channel) {
  ADC1->SQR3 = channel;
  ADC1->CR2 |= ADC_CR2_ADON; /* ADON written again: a conversion starts */
  while (!(ADC1->SR & ADC_SR_EOC)) {
  }
  return ADC1->DR; /* reading DR clears EOC */
}

/* `value` tenths as "-12.3" or "25.0", right-aligned in five places */
static void format_tenths(int32_t value, char text[6]) {
  const uint32_t magnitude = (uint32_t)(value < 0 ? -value : value);
  text[0] = ' ';
  text[1] = magnitude >= 100 ? (char)('0' + magnitude / 100 % 10) : ' ';
  text[2] = (char)('0' + magnitude / 10 % 10);
  text[3] = '.';
  text[4] = (char)('0' + magnitude % 10);
  text[5] = '\0';
  if (value < 0) text[magnitude >= 100 ? 0 : 1] = '-';
}

/* four digits of millivolts */
static void format_millivolts(uint32_t mv, char text[5]) {
  for (int i = 3; i >= 0; --i, mv /= 10) text[i] = (char)('0' + mv % 10);
  text[4] = '\0';
}

/* VSENSE = V25 - (T - 25) x Avg_Slope, with V25 1.43 V and 4.3 mV/°C */
static int32_t tenths_of_degree(uint32_t code) {
  const int32_t mv = (int32_t)((code * 3300u + 2048u) / 4096u);
  return (1430 - mv) * 100 / 43 + 250;
}

static void show_numbers(const char *temperature, const char *millivolts) {
  print_string_8x16_xy(MODULE, 4, 8, (const U8 *)"Chip");
  print_string_8x16_xy(MODULE, 52, 8, (const U8 *)temperature);
  print_string_8x16_xy(MODULE, 100, 8, (const U8 *)"C");
  print_string_8x16_xy(MODULE, 4, 36, (const U8 *)"PA1");
  print_string_8x16_xy(MODULE, 60, 36, (const U8 *)millivolts);
  print_string_8x16_xy(MODULE, 100, 36, (const U8 *)"mV");
}

static void show_bar(uint32_t mv) {
  const U8 right = (U8)(4 + mv * 119u / 3300u);
  print_string_5x7_xy(MODULE, 4, 4, (const U8 *)"PA1, 0 to 3.3 V");
  draw_rectangle(MODULE, 3, 24, 124, 44);
  if (right > 4) draw_fill_rectangle(MODULE, 4, 25, right, 43);
}

int main(void) {
  SystemInit();
  Delay_Init(72);
  /* USART1, ADC1; the link's port B, port A, AFIO for EXTI's port selection */
  RCC_APB2PeriphClockCmd(
      RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOB | RCC_APB2Periph_AFIO | RCC_APB2Periph_USART1 | RCC_APB2Periph_ADC1,
      ENABLE);
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  RCC->CFGR |= RCC_CFGR_ADCPRE_DIV6; /* 72 MHz / 6 = 12 MHz */
  /* PA0: input with pull-up (CNF 10, ODR 1); PA1: analog (CNF 00, MODE 00);
   * PA9: alternate-function push-pull, 50 MHz */
  GPIOA->CRL = (GPIOA->CRL & ~(GPIO_CRL_CNF0 | GPIO_CRL_MODE0 | GPIO_CRL_CNF1 | GPIO_CRL_MODE1)) | GPIO_CRL_CNF0_1;
  GPIOA->ODR |= GPIO_ODR_ODR0;
  GPIOA->CRH = (GPIOA->CRH & ~(GPIO_CRH_CNF9 | GPIO_CRH_MODE9)) | GPIO_CRH_CNF9_1 | GPIO_CRH_MODE9;
  USART1->BRR = 625; /* 72 MHz / 115200 */
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;

  ADC1->SMPR1 = ADC_SMPR1_SMP16; /* 239.5 cycles for the sensor, channel 16 */
  ADC1->SMPR2 = ADC_SMPR2_SMP1;  /* and for PA1 */
  ADC1->CR2 = ADC_CR2_ADON | ADC_CR2_TSVREFE;
  ADC1->CR2 |= ADC_CR2_CAL;
  while (ADC1->CR2 & ADC_CR2_CAL) {
  }

  /* EXTI line 0 on PA0, falling edge */
  AFIO->EXTICR[0] = (AFIO->EXTICR[0] & ~AFIO_EXTICR1_EXTI0) | AFIO_EXTICR1_EXTI0_PA;
  EXTI->FTSR = EXTI_FTSR_TR0;
  EXTI->IMR = EXTI_IMR_MR0;
  NVIC_EnableIRQ(EXTI0_IRQn);
  NVIC_EnableIRQ(TIM2_IRQn);

  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */
  serial_print("thermometer started\r\n");

  /* 10 kHz counts, an update each 500 ms */
  TIM2->PSC = 7199;
  TIM2->ARR = 4999;
  TIM2->EGR = TIM_EGR_UG;
  TIM2->SR = 0;
  TIM2->DIER = TIM_DIER_UIE;
  TIM2->CR1 = TIM_CR1_CEN;

  uint32_t read = 0, shown_screen = 2;
  while (read < READINGS) {
    while (ticks == read) {
      __WFI();
    }
    read = ticks;
    const int32_t tenths = tenths_of_degree(convert(TEMPERATURE_CHANNEL));
    const uint32_t mv = (convert(PA1_CHANNEL) * 3300u + 2048u) / 4096u;
    char temperature[6], millivolts[5];
    format_tenths(tenths, temperature);
    format_millivolts(mv, millivolts);
    serial_print("chip");
    serial_print(temperature);
    serial_print(" C, PA1 ");
    serial_print(millivolts);
    serial_print(" mV\r\n");
    if (screen_wanted != shown_screen) {
      shown_screen = screen_wanted;
      clear(MODULE);
    }
    if (shown_screen == 0) {
      show_numbers(temperature, millivolts);
    } else {
      delete_rectangle(MODULE, 4, 25, 123, 43);
      show_bar(mv);
    }
  }
  TIM2->CR1 = 0;
  while (!(USART1->SR & USART_SR_TC)) {
  }
  for (;;) {
    __WFI();
  }
}
