/* Test images of the backup domain and the CRC unit, each built with one
 * BACKUP_* defined: the RTC's second interrupt at 1 Hz from LSE or LSI, its
 * alarm through EXTI line 17 waking WFI, the alarm and the counter's wrap
 * through the global interrupt, its counter and a backup register kept
 * across a system reset and cleared by a backup domain reset, the writes the
 * chip ignores, and CRCs of known words. The RTC is configured as drivers
 * do: wait RTOFF, set CNF, write, clear CNF, wait RTOFF. What each sees is
 * kept in `results`; PC13 toggles at each RTC interrupt. Each ends asleep. */
#include "stm32f10x.h"

volatile unsigned long results[16];

__attribute__((noreturn)) static inline void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

/* PC13, the board's LED, as a push-pull output, 2 MHz. */
__attribute__((unused)) static inline void led_output(void) {
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;
  GPIOC->CRH = (GPIOC->CRH & ~(GPIO_CRH_CNF13 | GPIO_CRH_MODE13)) | GPIO_CRH_MODE13_1;
}

__attribute__((unused)) static inline void toggle_led(void) { GPIOC->ODR ^= GPIO_ODR_ODR13; }

/* The backup domain's clocks and its write protection lifted. */
__attribute__((unused)) static inline void backup_on(void) {
  RCC->APB1ENR |= RCC_APB1ENR_PWREN | RCC_APB1ENR_BKPEN;
  PWR->CR |= PWR_CR_DBP;
}

/* CRL[5]: RTOFF, the last write into the RTC's clock domain done. */
__attribute__((unused)) static inline void rtc_wait_written(void) {
  while (!(RTC->CRL & RTC_CRL_RTOFF)) {
  }
}

/* CRL[3]: RSF, cleared, then set by the next RTCCLK edge. */
__attribute__((unused)) static inline void rtc_wait_synchronised(void) {
  RTC->CRL &= ~RTC_CRL_RSF;
  while (!(RTC->CRL & RTC_CRL_RSF)) {
  }
}

__attribute__((unused)) static inline void rtc_enter_configuration(void) {
  rtc_wait_written();
  RTC->CRL |= RTC_CRL_CNF;
}

__attribute__((unused)) static inline void rtc_leave_configuration(void) {
  RTC->CRL &= ~RTC_CRL_CNF;
  rtc_wait_written();
}

/* RTCCLK from LSE at 32.768 kHz, or in the LSI image from LSI at 40 kHz;
 * PRL + 1 of its periods make a second. */
#if defined(BACKUP_LSI)
#define RTC_PRL 39999u
static void rtc_clock_on(void) {
  RCC->CSR |= RCC_CSR_LSION;
  while (!(RCC->CSR & RCC_CSR_LSIRDY)) {
  }
  RCC->BDCR |= RCC_BDCR_RTCSEL_LSI | RCC_BDCR_RTCEN;
}
#else
#define RTC_PRL 32767u
__attribute__((unused)) static void rtc_clock_on(void) {
  RCC->BDCR |= RCC_BDCR_LSEON;
  while (!(RCC->BDCR & RCC_BDCR_LSERDY)) {
  }
  RCC->BDCR |= RCC_BDCR_RTCSEL_LSE | RCC_BDCR_RTCEN;
}
#endif

/* The RTC counting 1 Hz from `count` with the alarm at `alarm`. */
__attribute__((unused)) static void rtc_start(unsigned long count, unsigned long alarm) {
  backup_on();
  rtc_clock_on();
  rtc_wait_synchronised();
  rtc_enter_configuration();
  RTC->PRLH = RTC_PRL >> 16;
  RTC->PRLL = RTC_PRL & 0xFFFFu;
  RTC->CNTH = count >> 16;
  RTC->CNTL = count & 0xFFFFu;
  RTC->ALRH = alarm >> 16;
  RTC->ALRL = alarm & 0xFFFFu;
  rtc_leave_configuration();
}

__attribute__((unused)) static inline unsigned long rtc_count(void) { return RTC->CNTH << 16 | RTC->CNTL; }

#if defined(BACKUP_SECONDS) || defined(BACKUP_LSI)
/* Three second interrupts, each recording CNT, then SECIE off. */
static volatile unsigned seconds;

void RTC_IRQHandler(void) {
  RTC->CRL &= ~RTC_CRL_SECF; /* rc_w0 */
  toggle_led();
  results[seconds++] = rtc_count();
  if (seconds == 3) {
    rtc_wait_written();
    RTC->CRH = 0;
  }
}

int main(void) {
  SystemInit();
  led_output();
  rtc_start(0, 0xFFFFFFFFu);
  rtc_wait_written();
  RTC->CRH = RTC_CRH_SECIE;
  NVIC_EnableIRQ(RTC_IRQn);
  sleep_for_ever();
}

#elif defined(BACKUP_OVERFLOW)
/* The alarm at 0xFFFFFFFF and the wrap to 0 through the RTC's global
 * interrupt: each entry records CRL's flags and CNT and clears the flags;
 * after the wrap, CRH goes to 0. */
static volatile unsigned entries;

void RTC_IRQHandler(void) {
  const unsigned long flags = RTC->CRL & (RTC_CRL_SECF | RTC_CRL_ALRF | RTC_CRL_OWF);
  RTC->CRL &= ~(RTC_CRL_SECF | RTC_CRL_ALRF | RTC_CRL_OWF);
  toggle_led();
  results[2 * entries] = flags;
  results[2 * entries + 1] = rtc_count();
  if (++entries == 2) {
    rtc_wait_written();
    RTC->CRH = 0;
  }
}

int main(void) {
  SystemInit();
  led_output();
  rtc_start(0xFFFFFFFEu, 0xFFFFFFFFu);
  rtc_wait_written();
  RTC->CRH = RTC_CRH_ALRIE | RTC_CRH_OWIE;
  NVIC_EnableIRQ(RTC_IRQn);
  sleep_for_ever();
}

#elif defined(BACKUP_ALARM)
/* The alarm two seconds on, through EXTI line 17 on its rising edge, wakes
 * WFI; its handler records CNT and CRL. */
void RTCAlarm_IRQHandler(void) {
  EXTI->PR = EXTI_PR_PR17; /* rc_w1 */
  results[0] = rtc_count();
  results[1] = RTC->CRL & RTC_CRL_ALRF;
  RTC->CRL &= ~RTC_CRL_ALRF;
  results[2] = RTC->CRL & RTC_CRL_ALRF;
  toggle_led();
}

int main(void) {
  SystemInit();
  led_output();
  EXTI->IMR = EXTI_IMR_MR17;
  EXTI->RTSR = EXTI_RTSR_TR17;
  NVIC_EnableIRQ(RTCAlarm_IRQn);
  rtc_start(0, 2);
  toggle_led();
  __WFI();
  results[3] = 1; /* woken */
  sleep_for_ever();
}

#elif defined(BACKUP_RESET)
/* The first boot starts the RTC at 1000 and marks DR1, waits for the count
 * 1001 and resets the chip. The second finds the mark, CRL as a system reset
 * leaves it, CNT 1001 once synchronised and BDCR as set; then a backup domain
 * reset clears DR1, BDCR and the RTC. */
#define MARK 0xA5A5u

int main(void) {
  SystemInit();
  led_output();
  backup_on();
  if (BKP->DR1 != MARK) {
    rtc_start(1000, 0xFFFFFFFFu);
    BKP->DR1 = MARK;
    toggle_led();
    while (rtc_count() < 1001u) {
    }
    NVIC_SystemReset();
  }
  toggle_led();
  results[0] = BKP->DR1;
  results[1] = RTC->CRL;
  rtc_wait_synchronised();
  results[2] = rtc_count();
  results[3] = RCC->BDCR;
  RCC->BDCR |= RCC_BDCR_BDRST;
  RCC->BDCR &= ~RCC_BDCR_BDRST;
  results[4] = BKP->DR1;
  results[5] = RCC->BDCR;
  results[6] = rtc_count();
  results[7] = RTC->DIVL;
  sleep_for_ever();
}

#elif defined(BACKUP_REFUSED)
/* Writes the chip ignores: the RTC with DBP clear, CNT outside configuration
 * mode, CRH while the last write is under way (RTOFF 0), another RTCSEL. */
int main(void) {
  SystemInit();
  RCC->APB1ENR |= RCC_APB1ENR_PWREN | RCC_APB1ENR_BKPEN;
  RTC->CRH = RTC_CRH_SECIE;
  results[0] = RTC->CRH;
  PWR->CR |= PWR_CR_DBP;
  RCC->BDCR |= RCC_BDCR_LSEON;
  RCC->BDCR |= RCC_BDCR_RTCSEL_LSE | RCC_BDCR_RTCEN;
  RTC->CNTL = 7u;
  rtc_enter_configuration();
  RTC->CNTL = 5u;
  RTC->CRL &= ~RTC_CRL_CNF;
  results[1] = RTC->CRL & RTC_CRL_RTOFF;
  RTC->CRH = RTC_CRH_SECIE;
  rtc_wait_written();
  results[2] = rtc_count();
  results[3] = RTC->CRH;
  RCC->BDCR = (RCC->BDCR & ~RCC_BDCR_RTCSEL) | RCC_BDCR_RTCSEL_LSI;
  results[4] = RCC->BDCR & RCC_BDCR_RTCSEL;
  sleep_for_ever();
}

#elif defined(BACKUP_CRC)
/* CRC of one word, of a buffer of words, and after CR.RESET; IDR keeps its byte. */
static const unsigned long buffer[] = {0x00000000u, 0xFFFFFFFFu, 0x04C11DB7u, 0xDEADBEEFu, 0x00000001u};

int main(void) {
  SystemInit();
  RCC->AHBENR |= RCC_AHBENR_CRCEN;
  CRC->CR = CRC_CR_RESET;
  results[0] = CRC->DR;
  CRC->DR = 0x12345678u;
  results[1] = CRC->DR;
  CRC->IDR = 0x5Au;
  CRC->CR = CRC_CR_RESET;
  for (unsigned i = 0; i < sizeof buffer / sizeof buffer[0]; ++i) CRC->DR = buffer[i];
  results[2] = CRC->DR;
  results[3] = CRC->IDR;
  sleep_for_ever();
}
#endif
