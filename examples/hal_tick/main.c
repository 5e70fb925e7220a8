/* An application in the shape of a generated HAL project: its own start-up,
 * its own 1 kHz SysTick tick counting uwTick, and a HAL_Delay that sleeps on
 * WFI until the tick has counted the milliseconds. The driver sends its
 * frames beside it, on PA5 (clock), PA6 (data) and PA7 (BUSY), with its
 * delays on the cycle counter, so the tick goes on while frames go out.
 *
 * At each update the screen shows the tick's count and the time the cycle
 * counter has counted since the driver's Delay_Init, both in milliseconds:
 * they stay together. After ten updates the tick is stopped and the
 * application idles. */
#include "Vistrel.h"

#define RCC_APB2ENR (*(volatile uint32_t *)0x40021018u)
#define RCC_APB2ENR_IOPAEN ((uint32_t)1 << 2) /* APB2ENR[2]: IOPAEN */
#define SYST_CSR (*(volatile uint32_t *)0xE000E010u)
#define SYST_RVR (*(volatile uint32_t *)0xE000E014u)
#define SYST_CVR (*(volatile uint32_t *)0xE000E018u)
#define SYST_CSR_RUN ((uint32_t)0x7) /* CSR[2:0]: CLKSOURCE HCLK, TICKINT, ENABLE */
#define DWT_CYCCNT (*(volatile uint32_t *)0xE0001004u)

#define HCLK_MHZ 8 /* the project keeps the core on HSI */

volatile uint32_t uwTick;

void SysTick_Handler(void) { uwTick++; }

static void HAL_InitTick(void) {
  SYST_RVR = HCLK_MHZ * 1000 - 1; /* a tick every millisecond */
  SYST_CVR = 0;
  SYST_CSR = SYST_CSR_RUN;
}

static void HAL_Delay(uint32_t ms) {
  const uint32_t start = uwTick;
  while (uwTick - start < ms) __asm volatile("wfi");
}

int main(void) {
  RCC_APB2ENR |= RCC_APB2ENR_IOPAEN;
  HAL_InitTick();
  Delay_Init(HCLK_MHZ);
  const uint32_t counted_from = DWT_CYCCNT;
  I2C_Initial();
  HAL_Delay(1000); /* the module boots while the link idles */

  print_string_8x16_xy(0, 0, 0, (const U8 *)"tick ms");
  print_string_8x16_xy(0, 0, 32, (const U8 *)"time ms");
  for (int update = 0; update < 10; ++update) {
    const uint32_t tick = uwTick;
    const uint32_t time_ms = (DWT_CYCCNT - counted_from) / (HCLK_MHZ * 1000);
    print_U32_8x16_xy(0, 64, 0, tick);
    print_U32_8x16_xy(0, 64, 32, time_ms);
    HAL_Delay(250);
  }

  SYST_CSR = 0;
  for (;;) {
  }
}
