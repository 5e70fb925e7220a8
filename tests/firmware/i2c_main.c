/* Test images that drive I2C1 and I2C2 in master mode the way a register-level
 * driver does: each is built with one I2C_* defined. They bring the clocks
 * up to 72 MHz (PCLK1 36 MHz), run the bus at 100 kHz, keep what they read in
 * `record` for the tests, and idle in WFI. The parts on the buses are the
 * test's: an LM75 at 0x48 on I2C2, a 24C02 at 0x50 on I2C1. */
#include "stm32f10x.h"

/* I2C_LM75_POS_AT_ADDR is the LM75 image with its two-byte reads in the
 * order a vendor library uses: ACK cleared and POS set while ADDR holds SCL,
 * then ADDR cleared. */
#if defined(I2C_LM75_POS_AT_ADDR)
#define I2C_LM75
#define POS_AT_ADDR 1
#else
#define POS_AT_ADDR 0
#endif

volatile uint32_t record[24];
static volatile unsigned recorded;

__attribute__((unused)) static void note(uint32_t value) {
  if (recorded < sizeof record / sizeof record[0]) record[recorded++] = value;
}

/* SCL and SDA as alternate-function open-drain outputs, 2 MHz: CNF 11, MODE 10. */
static void i2c_on(I2C_TypeDef *i2c) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  if (i2c == I2C1) {
    RCC->APB1ENR |= RCC_APB1ENR_I2C1EN;
    GPIOB->CRL = (GPIOB->CRL & ~(GPIO_CRL_CNF6 | GPIO_CRL_MODE6 | GPIO_CRL_CNF7 | GPIO_CRL_MODE7)) | GPIO_CRL_CNF6 |
                 GPIO_CRL_MODE6_1 | GPIO_CRL_CNF7 | GPIO_CRL_MODE7_1;
  } else {
    RCC->APB1ENR |= RCC_APB1ENR_I2C2EN;
    GPIOB->CRH = (GPIOB->CRH & ~(GPIO_CRH_CNF10 | GPIO_CRH_MODE10 | GPIO_CRH_CNF11 | GPIO_CRH_MODE11)) |
                 GPIO_CRH_CNF10 | GPIO_CRH_MODE10_1 | GPIO_CRH_CNF11 | GPIO_CRH_MODE11_1;
  }
  i2c->CR1 = I2C_CR1_SWRST;
  i2c->CR1 = 0;
  i2c->CR2 = 36;   /* FREQ: PCLK1 36 MHz */
  i2c->CCR = 180;  /* standard mode: Thigh = Tlow = 180 / 36 MHz = 5 us, 100 kHz */
  i2c->TRISE = 37; /* 1000 ns rise time at 36 MHz, plus one */
  i2c->CR1 = I2C_CR1_PE;
}

/* START, then the address byte once SB is set (SR1 read, then DR written).
 * Whether a target acknowledged: ADDR, or AF. */
__attribute__((unused)) static int start(I2C_TypeDef *i2c, uint8_t address_byte) {
  i2c->CR1 |= I2C_CR1_START;
  while (!(i2c->SR1 & I2C_SR1_SB)) {
  }
  i2c->DR = address_byte;
  for (;;) {
    const uint32_t sr1 = i2c->SR1;
    if (sr1 & I2C_SR1_ADDR) return 1;
    if (sr1 & I2C_SR1_AF) {
      i2c->SR1 = ~I2C_SR1_AF;
      return 0;
    }
  }
}

static void clear_addr(I2C_TypeDef *i2c) {
  (void)i2c->SR1;
  (void)i2c->SR2;
}

__attribute__((unused)) static void stop(I2C_TypeDef *i2c) {
  i2c->CR1 |= I2C_CR1_STOP;
  while (i2c->CR1 & I2C_CR1_STOP) {
  }
}

__attribute__((unused)) static void write_bytes(I2C_TypeDef *i2c, const uint8_t *bytes, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    while (!(i2c->SR1 & I2C_SR1_TXE)) {
    }
    i2c->DR = bytes[i];
  }
  while (!(i2c->SR1 & I2C_SR1_BTF)) {
  }
}

/* A read of `count` bytes after the address was acknowledged, as the
 * reference manual's procedures go: one byte with ACK cleared before ADDR
 * clears and STOP after; two with POS, ACK cleared after ADDR (or with
 * POS_AT_ADDR, ACK cleared and POS set before it), STOP at BTF; more with
 * ACK cleared at BTF before the last two. The STOP is sent. */
__attribute__((unused)) static void read_bytes(I2C_TypeDef *i2c, uint8_t *bytes, unsigned count) {
  if (count == 1) {
    i2c->CR1 &= ~I2C_CR1_ACK;
    clear_addr(i2c);
    i2c->CR1 |= I2C_CR1_STOP;
    while (!(i2c->SR1 & I2C_SR1_RXNE)) {
    }
    bytes[0] = (uint8_t)i2c->DR;
  } else if (count == 2) {
    if (POS_AT_ADDR) {
      i2c->CR1 &= ~I2C_CR1_ACK;
      i2c->CR1 |= I2C_CR1_POS;
      clear_addr(i2c);
    } else {
      clear_addr(i2c);
      i2c->CR1 &= ~I2C_CR1_ACK;
    }
    while (!(i2c->SR1 & I2C_SR1_BTF)) {
    }
    i2c->CR1 |= I2C_CR1_STOP;
    bytes[0] = (uint8_t)i2c->DR;
    bytes[1] = (uint8_t)i2c->DR;
  } else {
    clear_addr(i2c);
    unsigned i = 0;
    for (; i < count - 3; ++i) {
      while (!(i2c->SR1 & I2C_SR1_RXNE)) {
      }
      bytes[i] = (uint8_t)i2c->DR;
    }
    while (!(i2c->SR1 & I2C_SR1_BTF)) { /* N-2 in DR, N-1 in the shift register */
    }
    i2c->CR1 &= ~I2C_CR1_ACK;
    bytes[i++] = (uint8_t)i2c->DR;
    i2c->CR1 |= I2C_CR1_STOP;
    bytes[i++] = (uint8_t)i2c->DR;
    while (!(i2c->SR1 & I2C_SR1_RXNE)) {
    }
    bytes[i] = (uint8_t)i2c->DR;
  }
  while (i2c->CR1 & I2C_CR1_STOP) {
  }
  i2c->CR1 = (i2c->CR1 & ~I2C_CR1_POS) | I2C_CR1_ACK;
}

__attribute__((noreturn, unused)) static void sleep_for_ever(void) {
  for (;;) {
    __WFI();
  }
}

#if defined(I2C_LM75)
/* The pointer set to TEMP, the temperature read in two bytes (POS), then its
 * first byte alone; then the pointer set to TOS and its reset value read
 * after a repeated START. */
int main(void) {
  uint8_t bytes[2];
  const uint8_t temp = 0, tos = 3;
  i2c_on(I2C2);
  I2C2->CR1 |= I2C_CR1_ACK;
  note(start(I2C2, 0x48 << 1));
  clear_addr(I2C2);
  write_bytes(I2C2, &temp, 1);
  stop(I2C2);

  if (!POS_AT_ADDR) I2C2->CR1 |= I2C_CR1_POS;
  note(start(I2C2, 0x48 << 1 | 1));
  read_bytes(I2C2, bytes, 2);
  note((uint32_t)bytes[0] << 8 | bytes[1]);

  note(start(I2C2, 0x48 << 1 | 1));
  read_bytes(I2C2, bytes, 1);
  note(bytes[0]);

  note(start(I2C2, 0x48 << 1));
  clear_addr(I2C2);
  write_bytes(I2C2, &tos, 1);
  if (!POS_AT_ADDR) I2C2->CR1 |= I2C_CR1_POS;
  note(start(I2C2, 0x48 << 1 | 1)); /* repeated START after BTF */
  read_bytes(I2C2, bytes, 2);
  note((uint32_t)bytes[0] << 8 | bytes[1]);
  note(I2C2->SR2); /* the STOP has freed the bus: BUSY and MSL 0 */
  sleep_for_ever();
}

#elif defined(I2C_EEPROM)
/* The byte at 0x00 as the file holds it; four bytes written from 0x0E, the
 * last two wrapping to the start of the 8-byte page; the address polled
 * until the write cycle ends; the page read back from 0x08 in one
 * sequential read. */
int main(void) {
  const uint8_t first[] = {0x00};
  const uint8_t page[] = {0x0E, 0xA1, 0xB2, 0xC3, 0xD4};
  const uint8_t from[] = {0x08};
  uint8_t bytes[8];
  i2c_on(I2C1);
  I2C1->CR1 |= I2C_CR1_ACK;
  start(I2C1, 0x50 << 1);
  clear_addr(I2C1);
  write_bytes(I2C1, first, 1);
  start(I2C1, 0x50 << 1 | 1);
  read_bytes(I2C1, bytes, 1);
  note(bytes[0]);

  start(I2C1, 0x50 << 1);
  clear_addr(I2C1);
  write_bytes(I2C1, page, sizeof page);
  stop(I2C1);
  unsigned polls = 0;
  while (!start(I2C1, 0x50 << 1)) { /* no ACK while it programs */
    ++polls;
    stop(I2C1);
  }
  note(polls != 0);
  clear_addr(I2C1);
  write_bytes(I2C1, from, 1);
  start(I2C1, 0x50 << 1 | 1);
  read_bytes(I2C1, bytes, 8);
  for (unsigned i = 0; i < 8; ++i) note(bytes[i]);
  sleep_for_ever();
}

#elif defined(I2C_EEPROM_COUNT)
/* A count kept in the byte at 0x00, one more every 50 ms, each written on
 * its own and the address polled until the write cycle ends: a memory that
 * changes while it is watched. */
int main(void) {
  i2c_on(I2C1);
  SysTick->LOAD = 450000u - 1u; /* 50 ms of HCLK / 8, 9 MHz */
  SysTick->VAL = 0;
  SysTick->CTRL = SysTick_CTRL_ENABLE_Msk; /* CTRL[2]: CLKSOURCE 0, HCLK / 8 */
  for (uint8_t count = 1;; ++count) {
    const uint8_t bytes[] = {0x00, count};
    while (!start(I2C1, 0x50 << 1)) { /* no ACK while it programs */
      stop(I2C1);
    }
    clear_addr(I2C1);
    write_bytes(I2C1, bytes, sizeof bytes);
    stop(I2C1);
    while (!(SysTick->CTRL & SysTick_CTRL_COUNTFLAG_Msk)) {
    }
  }
}

#elif defined(I2C_NACK)
/* Nothing at 0x33: AF instead of ADDR, BUSY held until the STOP. */
int main(void) {
  i2c_on(I2C1);
  I2C1->CR1 |= I2C_CR1_START;
  while (!(I2C1->SR1 & I2C_SR1_SB)) {
  }
  I2C1->DR = 0x33 << 1;
  while (!(I2C1->SR1 & (I2C_SR1_AF | I2C_SR1_ADDR))) {
  }
  note(I2C1->SR1);
  note(I2C1->SR2);
  I2C1->SR1 = ~I2C_SR1_AF;
  stop(I2C1);
  note(I2C1->SR1);
  note(I2C1->SR2);
  sleep_for_ever();
}
#elif defined(I2C_BAD_RATE)
/* START with CR2.FREQ left 0: no rate the chip can time, a firmware fault. */
int main(void) {
  i2c_on(I2C1);
  I2C1->CR1 = 0;
  I2C1->CR2 = 0;
  I2C1->CR1 = I2C_CR1_PE;
  I2C1->CR1 |= I2C_CR1_START;
  sleep_for_ever();
}

#elif defined(I2C_INTERRUPTS_DMA)
/* In the shape of a HAL's interrupt and DMA transfers, on the 24C02: a write
 * of 0x77 to 0x20 driven by the event interrupt; an address nothing answers,
 * met by the error interrupt; after ACK polling, four bytes from 0x1E read by
 * DMA1 channel 7 with LAST, the last one not acknowledged. */
static const uint8_t to_send[] = {0x20, 0x77};
static volatile unsigned sent;
static volatile uint8_t target = 0x50 << 1;
static volatile int finished;

void I2C1_EV_IRQHandler(void) {
  const uint32_t sr1 = I2C1->SR1;
  if (sr1 & I2C_SR1_SB) {
    I2C1->DR = target;
  } else if (sr1 & I2C_SR1_ADDR) {
    (void)I2C1->SR2;
  } else if ((sr1 & I2C_SR1_TXE) && sent < sizeof to_send) {
    I2C1->DR = to_send[sent++];
  } else if (sr1 & I2C_SR1_BTF) {
    I2C1->CR1 |= I2C_CR1_STOP;
    I2C1->CR2 &= ~(I2C_CR2_ITEVTEN | I2C_CR2_ITBUFEN);
    finished = 1;
  }
}

void I2C1_ER_IRQHandler(void) {
  note(I2C1->SR1);
  I2C1->SR1 = ~I2C_SR1_AF;
  I2C1->CR1 |= I2C_CR1_STOP;
  I2C1->CR2 &= ~(I2C_CR2_ITEVTEN | I2C_CR2_ITERREN);
  finished = 2;
}

int main(void) {
  static uint8_t bytes[4];
  const uint8_t from[] = {0x1E};
  i2c_on(I2C1);
  I2C1->CR1 |= I2C_CR1_ACK;
  NVIC_EnableIRQ(I2C1_EV_IRQn);
  NVIC_EnableIRQ(I2C1_ER_IRQn);
  I2C1->CR2 |= I2C_CR2_ITEVTEN | I2C_CR2_ITBUFEN | I2C_CR2_ITERREN;
  I2C1->CR1 |= I2C_CR1_START;
  while (!finished) {
    __WFI();
  }
  note(finished);
  while (I2C1->SR2 & I2C_SR2_BUSY) {
  }

  finished = 0;
  target = 0x33 << 1;
  I2C1->CR2 |= I2C_CR2_ITEVTEN | I2C_CR2_ITERREN;
  I2C1->CR1 |= I2C_CR1_START;
  while (!finished) {
    __WFI();
  }
  note(finished);
  while (I2C1->SR2 & I2C_SR2_BUSY) {
  }

  while (!start(I2C1, 0x50 << 1)) {
    stop(I2C1);
  }
  clear_addr(I2C1);
  write_bytes(I2C1, from, 1);
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  DMA1_Channel7->CPAR = (uint32_t)&I2C1->DR;
  DMA1_Channel7->CMAR = (uint32_t)bytes;
  DMA1_Channel7->CNDTR = sizeof bytes;
  DMA1_Channel7->CCR = DMA_CCR_MINC | DMA_CCR_EN; /* peripheral to memory, bytes */
  I2C1->CR2 |= I2C_CR2_DMAEN | I2C_CR2_LAST;
  start(I2C1, 0x50 << 1 | 1);
  clear_addr(I2C1);
  while (!(DMA1->ISR & DMA_ISR_TCIF7)) {
  }
  stop(I2C1);
  for (unsigned i = 0; i < sizeof bytes; ++i) note(bytes[i]);
  sleep_for_ever();
}
#endif
