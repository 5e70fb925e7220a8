/* Test images of the flash's program/erase controller, each built with one
 * FLASH_* defined: what EEPROM-emulation code does with the last page, code
 * programmed into a page at run time and called, and the faults of a wrong
 * key and of a word written while CR.PG is set. What each sees is kept in
 * `results` for the tests to read; each ends asleep. */
#include "stm32f10x.h"

#define LAST_PAGE 0x0800FC00u
#define CODE_PAGE 0x0800F800u
#define HALFWORD(address) (*(volatile unsigned short *)(address))
#define WORD(address) (*(volatile unsigned long *)(address))
/* inlined wherever called, so that code in RAM stays in RAM */
#define ALWAYS_INLINE __attribute__((always_inline)) static inline

volatile unsigned long results[16];
volatile unsigned long flash_interrupts;

__attribute__((noreturn)) static inline void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

/* SysTick free-running from 2^24 - 1 on HCLK: a count of core cycles. */
static inline void cycle_count_on(void) {
  SysTick->LOAD = 0xFFFFFFu;
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_ENABLE_Msk;
}

ALWAYS_INLINE void unlock(void) {
  FLASH->KEYR = FLASH_KEY1;
  FLASH->KEYR = FLASH_KEY2;
}

ALWAYS_INLINE void wait_while_busy(void) {
  while (FLASH->SR & FLASH_SR_BSY) {
  }
}

/* SR[5]: EOP, rc_w1 */
ALWAYS_INLINE void clear_status(void) { FLASH->SR = FLASH_SR_EOP | FLASH_SR_PGERR | FLASH_SR_WRPRTERR; }

/* Erases the page holding `address`; the cycles BSY stayed set. */
ALWAYS_INLINE unsigned long erase_page(unsigned long address) {
  FLASH->CR = FLASH_CR_PER;
  FLASH->AR = address;
  const unsigned long before = SysTick->VAL;
  FLASH->CR = FLASH_CR_PER | FLASH_CR_STRT;
  wait_while_busy();
  const unsigned long after = SysTick->VAL;
  FLASH->CR = 0;
  return before - after;
}

/* Programs one halfword with CR.PG set; the cycles BSY stayed set. */
ALWAYS_INLINE unsigned long program(unsigned long address, unsigned short value) {
  FLASH->CR = FLASH_CR_PG;
  const unsigned long before = SysTick->VAL;
  HALFWORD(address) = value;
  wait_while_busy();
  const unsigned long after = SysTick->VAL;
  FLASH->CR = 0;
  return before - after;
}

#if defined(FLASH_EEPROM)
void FLASH_IRQHandler(void) {
  ++flash_interrupts;
  FLASH->SR = FLASH_SR_EOP;
}

int main(void) {
  SystemInit();
  cycle_count_on();
  results[0] = FLASH->CR; /* locked from reset */
  unlock();
  results[1] = FLASH->CR;
  results[2] = erase_page(LAST_PAGE + 0x10u); /* any address in the page */
  results[3] = FLASH->SR;                     /* EOP */
  clear_status();
  results[4] = program(LAST_PAGE, 0x1234u);
  program(LAST_PAGE + 2u, 0xABCDu);
  program(LAST_PAGE + 4u, 0x0000u);
  FLASH->CR = FLASH_CR_LOCK;
  results[5] = FLASH->CR;
  results[6] = WORD(LAST_PAGE);
  results[7] = WORD(LAST_PAGE + 4u);
  /* a programmed halfword takes no other value but 0x0000 */
  unlock();
  clear_status();
  program(LAST_PAGE, 0x5555u);
  results[8] = FLASH->SR; /* PGERR */
  results[9] = HALFWORD(LAST_PAGE);
  clear_status();
  program(LAST_PAGE + 2u, 0x0000u);
  results[10] = WORD(LAST_PAGE);
  /* EOPIE: the end of a programming interrupts */
  clear_status(); /* an EOP left set would interrupt at once */
  NVIC_EnableIRQ(FLASH_IRQn);
  FLASH->CR = FLASH_CR_PG | FLASH_CR_EOPIE;
  HALFWORD(LAST_PAGE + 6u) = 0x5AA5u;
  wait_while_busy();
  FLASH->CR = FLASH_CR_LOCK;
  results[11] = flash_interrupts;
  results[12] = FLASH->OBR;
  results[13] = FLASH->WRPR;
  results[14] = WORD(0x1FFFF800u); /* RDP and USER of an unprotected part */
  sleep_for_ever();
}
#elif defined(FLASH_CODE)
/* movs r0, #n; bx lr */
static unsigned long run_programmed(unsigned short n) {
  erase_page(CODE_PAGE);
  program(CODE_PAGE, (unsigned short)(0x2000u | n));
  program(CODE_PAGE + 2u, 0x4770u);
  unsigned long (*const programmed)(void) = (unsigned long (*)(void))(CODE_PAGE | 1u);
  return programmed();
}

int main(void) {
  SystemInit();
  cycle_count_on();
  unlock();
  results[0] = run_programmed(42);
  results[1] = run_programmed(7);
  FLASH->CR = FLASH_CR_LOCK;
  sleep_for_ever();
}
#elif defined(FLASH_RAM)
/* From RAM, where the core runs on while BSY is set and polls it: a page
 * erase, a halfword, a flash read while it is programmed, then the mass
 * erase, after which nothing in flash is left to return to. */
#define RAM_CODE __attribute__((section(".data.ram_code"), noinline, long_call))

RAM_CODE __attribute__((noreturn)) static void program_from_ram(void) {
  unlock();
  results[0] = erase_page(LAST_PAGE);
  clear_status();
  FLASH->CR = FLASH_CR_PG;
  HALFWORD(LAST_PAGE) = 0x1234u;
  results[1] = HALFWORD(LAST_PAGE);
  results[2] = FLASH->SR; /* BSY */
  wait_while_busy();
  FLASH->CR = FLASH_CR_MER;
  const unsigned long before = SysTick->VAL;
  FLASH->CR = FLASH_CR_MER | FLASH_CR_STRT;
  wait_while_busy();
  results[3] = before - SysTick->VAL;
  results[4] = FLASH->SR; /* EOP */
  results[5] = WORD(FLASH_BASE);
  for (;;) {
    __WFI();
  }
}

int main(void) {
  SystemInit();
  cycle_count_on();
  program_from_ram();
}
#elif defined(FLASH_WRONG_KEY) || defined(FLASH_WORD_WRITE)
/* The bus error escalates to HardFault, BusFault not being enabled; the
 * handler records the fault and stays, which the board reports. */
void HardFault_Handler(void) {
  results[0] = SCB->CFSR;
  results[1] = SCB->BFAR;
  results[2] = FLASH->CR;
  sleep_for_ever();
}

int main(void) {
  SystemInit();
#if defined(FLASH_WRONG_KEY)
  FLASH->KEYR = FLASH_KEY2;
#else
  unlock();
  FLASH->CR = FLASH_CR_PG;
  WORD(LAST_PAGE) = 0x12345678u;
#endif
  results[3] = 1; /* not reached */
  sleep_for_ever();
}
#endif
