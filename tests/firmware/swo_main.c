/* An image that prints through SWO as an ITM_SendChar retarget does: DEMCR
 * turns trace on, the TPIU sends NRZ at 72 MHz / 36 = 2 Mbit/s with its
 * formatter off, the ITM's lock is opened and its ports enabled, and the text
 * goes out on stimulus port 0 a byte at a time through the device header's
 * ITM_SendChar. Port 1 takes a word, port 2 a halfword. Then, by variant:
 *   SWO_PRINT      nothing more
 *   SWO_NO_TER     bytes written straight to port 0 with its TER bit clear
 *   SWO_NO_TRCENA  as SWO_PRINT with DEMCR[24]: TRCENA clear throughout
 *   SWO_PRIVILEGE  TPR keeps ports 0-7 for privileged code; after CONTROL[0]:
 *                  nPRIV is set, writes to ports 0 and 1 are ignored and one
 *                  to port 8 goes out; SVC gives the privilege back
 * Then the image sleeps with nothing left to wake it. */
#include "stm32f10x.h"

#define TPI_ACPR (*(volatile uint32_t *)(TPI_BASE + 0x010)) /* ACPR[12:0]: PRESCALER */
#define TPI_SPPR (*(volatile uint32_t *)(TPI_BASE + 0x0F0)) /* SPPR[1:0]: TXMODE */
#define TPI_FFCR (*(volatile uint32_t *)(TPI_BASE + 0x304)) /* FFCR[8]: TrigIn, [1]: EnFCont */
#define DBGMCU_CR_TRACE_IOEN (1UL << 5)                     /* CR[5]: TRACE_IOEN, [7:6]: TRACE_MODE 00 */
#define ITM_UNLOCK 0xC5ACCE55UL

#ifdef SWO_PRIVILEGE
#define ENABLED_PORTS 0x107UL /* ports 0, 1, 2 and 8 */
#elif defined(SWO_NO_TER)
#define ENABLED_PORTS 0x6UL /* ports 1 and 2: not port 0 */
#else
#define ENABLED_PORTS 0x7UL
#endif

static void trace_on(void) {
#ifndef SWO_NO_TRCENA
  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
#endif
  DBGMCU->CR |= DBGMCU_CR_TRACE_IOEN;
  TPI_ACPR = SystemCoreClock / 2000000UL - 1UL;
  TPI_SPPR = 2UL;     /* NRZ */
  TPI_FFCR = 0x100UL; /* TrigIn alone: the formatter bypassed */
  ITM->LAR = ITM_UNLOCK;
  ITM->TCR = (1UL << ITM_TCR_TraceBusID_Pos) | ITM_TCR_SWOENA_Msk | ITM_TCR_ITMENA_Msk;
#ifdef SWO_PRIVILEGE
  ITM->TPR = 1UL; /* TPR[0]: ports 0-7 privileged */
#endif
  ITM->TER = ENABLED_PORTS;
}

static void print(const char *text) {
  while (*text) ITM_SendChar((uint8_t)*text++);
}

/* A word or halfword on `port`, polled on its FIFOREADY as a byte is. */
static void send_word(uint32_t port, uint32_t value) {
  while (ITM->PORT[port].u32 == 0UL) {
  }
  ITM->PORT[port].u32 = value;
}

static void send_halfword(uint32_t port, uint16_t value) {
  while (ITM->PORT[port].u32 == 0UL) {
  }
  ITM->PORT[port].u16 = value;
}

#ifdef SWO_PRIVILEGE
void SVC_Handler(void) { __set_CONTROL(0UL); }
#endif

int main(void) {
  trace_on();
  print("swo up\r\nvalue follows\n");
  send_word(1, 0x12345678UL);
  send_halfword(2, 0xBEEF);
#ifdef SWO_NO_TER
  ITM->PORT[0].u8 = 'x';
  ITM->PORT[0].u32 = 0x11223344UL;
#endif
#ifdef SWO_PRIVILEGE
  __set_CONTROL(1UL); /* CONTROL[0]: nPRIV */
  ITM->PORT[0].u8 = 'u';
  ITM->PORT[1].u32 = 0xDEADBEEFUL;
  ITM->PORT[8].u8 = 0x42;
  __asm volatile("svc #0");
#endif
  for (;;) {
    __WFI();
  }
}
