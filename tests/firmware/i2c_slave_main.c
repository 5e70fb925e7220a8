/* Test images that answer on I2C1 as a slave, in the shapes slave drivers
 * take: each is built with one I2C_SLAVE_* defined. A register file of eight
 * bytes at 0x30 (and 0x31 through OAR2, and the general call): the first
 * byte a master writes sets the pointer, the bytes after it go to the
 * registers from there, a read sends them from the pointer on. The masters
 * are the test's controller parts; what the image saw is kept in `record`. */
#include "stm32f10x.h"

/* Bits the device header leaves out. */
#define I2C_CR1_ENGC ((uint32_t)0x0040)    /* CR1[6]: ENGC */
#define I2C_OAR2_ENDUAL ((uint32_t)0x0001) /* OAR2[0]: ENDUAL */
#define I2C_SR2_GENCALL ((uint32_t)0x0010) /* SR2[4]: GENCALL */
#define I2C_SR2_DUALF ((uint32_t)0x0080)   /* SR2[7]: DUALF */

volatile uint32_t record[24];
static volatile unsigned recorded;

static void note(uint32_t value) {
  if (recorded < sizeof record / sizeof record[0]) record[recorded++] = value;
}

static volatile uint8_t regs[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
static volatile unsigned pointer;
static volatile unsigned received; /* bytes of this write so far */

/* A byte the master wrote: the pointer first, then registers. Once the last
 * register is written ACK is cleared, so the next byte is not acknowledged;
 * the STOP sets it again. */
__attribute__((unused)) static void take(uint8_t byte) {
  if (received++ == 0) {
    pointer = byte & 7u;
  } else if (pointer < 8) {
    regs[pointer++] = byte;
    if (pointer == 8) I2C1->CR1 &= ~I2C_CR1_ACK;
  }
}

__attribute__((unused)) static uint8_t next_out(void) { return regs[pointer++ & 7u]; }

/* PB6 SCL and PB7 SDA alternate-function open-drain 2 MHz (CNF 11, MODE 10);
 * FREQ 36 for PCLK1; OAR1[14] kept at 1 as the manual asks; ACK after PE,
 * which clears it while off. */
static void slave_on(uint32_t cr1) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_I2C1EN;
  GPIOB->CRL = (GPIOB->CRL & ~(GPIO_CRL_CNF6 | GPIO_CRL_MODE6 | GPIO_CRL_CNF7 | GPIO_CRL_MODE7)) | GPIO_CRL_CNF6 |
               GPIO_CRL_MODE6_1 | GPIO_CRL_CNF7 | GPIO_CRL_MODE7_1;
  I2C1->CR1 = I2C_CR1_SWRST;
  I2C1->CR1 = 0;
  I2C1->CR2 = 36;
  I2C1->OAR1 = 1u << 14 | 0x30u << 1;
  I2C1->OAR2 = 0x31u << 1 | I2C_OAR2_ENDUAL;
  I2C1->CR1 = I2C_CR1_PE | cr1;
  I2C1->CR1 |= I2C_CR1_ACK;
}

/* The registers as the masters left them, after the transactions. */
__attribute__((unused)) static void note_registers(void) {
  for (unsigned i = 0; i < 8; ++i) note(regs[i]);
}

#if defined(I2C_SLAVE_INTERRUPTS)
/* Driven by the event and error interrupts, as a HAL's slave callbacks are:
 * ADDR cleared by SR1 then SR2, RXNE and TXE moving bytes, STOPF cleared by
 * SR1 then a CR1 write, AF ending a read. Counts what it saw: five
 * transactions that reach a STOPF or an AF. */
static volatile unsigned stops, nacks, general_calls, second_address, transactions;
static volatile int general; /* this write is the general call's: not a register write */

void I2C1_EV_IRQHandler(void) {
  const uint32_t sr1 = I2C1->SR1;
  if (sr1 & I2C_SR1_ADDR) {
    const uint32_t sr2 = I2C1->SR2;
    general = (sr2 & I2C_SR2_GENCALL) != 0;
    general_calls += general;
    if (sr2 & I2C_SR2_DUALF) ++second_address;
    received = 0;
  } else if (sr1 & I2C_SR1_RXNE) {
    const uint8_t byte = (uint8_t)I2C1->DR;
    if (!general) take(byte);
  } else if (sr1 & I2C_SR1_TXE) {
    I2C1->DR = next_out();
  } else if (sr1 & I2C_SR1_STOPF) {
    I2C1->CR1 |= I2C_CR1_PE | I2C_CR1_ACK;
    ++stops;
    ++transactions;
  }
}

void I2C1_ER_IRQHandler(void) {
  if (I2C1->SR1 & I2C_SR1_AF) {
    I2C1->SR1 = ~I2C_SR1_AF;
    ++nacks;
    ++transactions;
  }
}

int main(void) {
  slave_on(I2C_CR1_ENGC);
  NVIC_EnableIRQ(I2C1_EV_IRQn);
  NVIC_EnableIRQ(I2C1_ER_IRQn);
  I2C1->CR2 |= I2C_CR2_ITEVTEN | I2C_CR2_ITBUFEN | I2C_CR2_ITERREN;
  while (transactions < 5) {
    __WFI();
  }
  note(stops);
  note(nacks);
  note(general_calls);
  note(second_address);
  note_registers();
  for (;;) {
    __WFI();
  }
}

#elif defined(I2C_SLAVE_POLLED)
/* Polling SR1 as a bare-metal slave loop does, and late: a delay before each
 * byte, so the chip stretches SCL with BTF set. Notes whether BTF was seen. */
static void late(void) {
  for (volatile unsigned i = 0; i < 2000; ++i) {
  }
}

int main(void) {
  unsigned btf = 0;
  slave_on(0);
  for (unsigned transaction = 0; transaction < 2;) {
    while (!(I2C1->SR1 & I2C_SR1_ADDR)) {
    }
    const uint32_t sr2 = I2C1->SR2;
    received = 0;
    if (sr2 & I2C_SR2_TRA) {
      for (;;) {
        uint32_t sr1;
        while (!((sr1 = I2C1->SR1) & (I2C_SR1_TXE | I2C_SR1_AF))) {
        }
        if (sr1 & I2C_SR1_AF) break;
        late();
        if (I2C1->SR1 & I2C_SR1_BTF) ++btf;
        I2C1->DR = next_out();
      }
      I2C1->SR1 = ~I2C_SR1_AF;
      ++transaction;
    } else {
      for (;;) {
        uint32_t sr1;
        while (!((sr1 = I2C1->SR1) & (I2C_SR1_RXNE | I2C_SR1_STOPF | I2C_SR1_ADDR))) {
        }
        if (sr1 & I2C_SR1_RXNE) {
          late();
          if (I2C1->SR1 & I2C_SR1_BTF) ++btf;
          take((uint8_t)I2C1->DR);
        } else if (sr1 & I2C_SR1_STOPF) {
          I2C1->CR1 |= I2C_CR1_PE | I2C_CR1_ACK;
          ++transaction;
          break;
        } else {
          break; /* a repeated START: its ADDR is the loop's next */
        }
      }
    }
  }
  note(btf != 0);
  note_registers();
  for (;;) {
    __WFI();
  }
}

#elif defined(I2C_SLAVE_DMA)
/* ADDR polled, the bytes moved by DMA1: channel 7 takes a write of four
 * bytes, channel 6 sends four for a read; STOPF and AF end them. */
static uint8_t in[4];
static const uint8_t out[4] = {0xC0, 0xC1, 0xC2, 0xC3};

int main(void) {
  slave_on(0);
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  DMA1_Channel7->CPAR = (uint32_t)&I2C1->DR;
  DMA1_Channel7->CMAR = (uint32_t)in;
  DMA1_Channel7->CNDTR = sizeof in;
  DMA1_Channel7->CCR = DMA_CCR_MINC | DMA_CCR_EN; /* peripheral to memory, bytes */
  DMA1_Channel6->CPAR = (uint32_t)&I2C1->DR;
  DMA1_Channel6->CMAR = (uint32_t)out;
  DMA1_Channel6->CNDTR = sizeof out;
  DMA1_Channel6->CCR = DMA_CCR_MINC | DMA_CCR_DIR | DMA_CCR_EN; /* memory to peripheral */
  I2C1->CR2 |= I2C_CR2_DMAEN;
  while (!(I2C1->SR1 & I2C_SR1_ADDR)) {
  }
  note(I2C1->SR2 & I2C_SR2_TRA);
  while (!(I2C1->SR1 & I2C_SR1_STOPF)) {
  }
  I2C1->CR1 |= I2C_CR1_PE;
  note(DMA1_Channel7->CNDTR);
  for (unsigned i = 0; i < sizeof in; ++i) note(in[i]);
  while (!(I2C1->SR1 & I2C_SR1_ADDR)) {
  }
  note(I2C1->SR2 & I2C_SR2_TRA);
  while (!(I2C1->SR1 & I2C_SR1_AF)) {
  }
  I2C1->SR1 = ~I2C_SR1_AF;
  note(DMA1_Channel6->CNDTR);
  for (;;) {
    __WFI();
  }
}
#endif
