/* Test images that drive SPI1 in master mode the way a register-level driver
 * does: each is built with one SPI_* defined. They bring the clocks up to
 * 72 MHz (PCLK2 72 MHz), run the bus at BR 3 (PCLK2 / 16, 4.5 MHz), keep
 * what they read in `record` for the tests, and idle in WFI. The parts on
 * the bus are the test's: a loopback, or a 25-series flash selected by PA4.
 * SPI_INTERRUPTS drives SPI2 instead. */
#include "stm32f10x.h"

volatile uint32_t record[48];
static volatile unsigned recorded;

__attribute__((unused)) static void note(uint32_t value) {
  if (recorded < sizeof record / sizeof record[0]) record[recorded++] = value;
}

/* PA5 SCK and PA7 MOSI alternate-function push-pull 50 MHz (CNF 10, MODE 11),
 * PA6 MISO a floating input (CNF 01, MODE 00), PA4 the flash's chip select
 * a push-pull output held high (CNF 00, MODE 11). */
__attribute__((unused)) static void spi_on(uint32_t cr1) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
  GPIOA->BSRR = 1u << 4;
  GPIOA->CRL = (GPIOA->CRL & 0x0000FFFFu) | 0xB4B30000u;
  SPI1->CR1 = cr1 | SPI_CR1_MSTR | SPI_CR1_BR_0 | SPI_CR1_BR_1 | SPI_CR1_SSM | SPI_CR1_SSI;
  SPI1->CR1 |= SPI_CR1_SPE;
}

/* One frame out and the one that came back. */
__attribute__((unused)) static uint32_t exchange(uint32_t frame) {
  while (!(SPI1->SR & SPI_SR_TXE)) {
  }
  SPI1->DR = frame;
  while (!(SPI1->SR & SPI_SR_RXNE)) {
  }
  return SPI1->DR;
}

#if defined(SPI_FLASH)
static void select(int on) { GPIOA->BSRR = on ? 1u << (16 + 4) : 1u << 4; }

/* The chip select rises only once the last frame has left: BSY clear. */
static void deselect(void) {
  while (SPI1->SR & SPI_SR_BSY) {
  }
  select(0);
}

static uint32_t status(void) {
  select(1);
  exchange(0x05);
  const uint32_t value = exchange(0xFF);
  deselect();
  return value;
}

static void command(uint8_t byte) {
  select(1);
  exchange(byte);
  deselect();
}

static void command_at(uint8_t byte, uint32_t address) {
  exchange(byte);
  exchange((address >> 16) & 0xFF);
  exchange((address >> 8) & 0xFF);
  exchange(address & 0xFF);
}
#endif

#if defined(SPI_INTERRUPTS)
/* SPI2 at BR 3 (PCLK1 36 MHz / 16), 16-bit frames, driven by its interrupt:
 * TXE feeds the next frame, RXNE takes each that came back. */
static const uint16_t words_out[4] = {0x1234, 0xABCD, 0x0001, 0x8000};
static volatile uint16_t words_in[4];
static volatile unsigned sent, received;

void SPI2_IRQHandler(void) {
  const uint32_t sr = SPI2->SR;
  if (sr & SPI_SR_RXNE) words_in[received++] = (uint16_t)SPI2->DR;
  if ((SPI2->CR2 & SPI_CR2_TXEIE) && (sr & SPI_SR_TXE)) {
    SPI2->DR = words_out[sent++];
    if (sent == 4) SPI2->CR2 &= ~SPI_CR2_TXEIE;
  }
}
#endif

int main(void) {
#if defined(SPI_LOOPBACK)
  /* 8-bit MSB first, 16-bit, then 8-bit LSB first: each frame comes back */
  spi_on(0);
  note(exchange(0xA5));
  note(exchange(0x3C));
  SPI1->CR1 &= ~SPI_CR1_SPE;
  SPI1->CR1 |= SPI_CR1_DFF;
  SPI1->CR1 |= SPI_CR1_SPE;
  note(exchange(0xBEEF));
  SPI1->CR1 &= ~(SPI_CR1_SPE | SPI_CR1_DFF);
  SPI1->CR1 |= SPI_CR1_LSBFIRST | SPI_CR1_CPOL | SPI_CR1_CPHA;
  SPI1->CR1 |= SPI_CR1_SPE;
  note(exchange(0x81));
  /* two frames left unread: the second is lost, OVR; SR then DR clears it */
  while (!(SPI1->SR & SPI_SR_TXE)) {
  }
  SPI1->DR = 0x11;
  while (!(SPI1->SR & SPI_SR_TXE)) {
  }
  SPI1->DR = 0x22;
  while (SPI1->SR & SPI_SR_BSY) {
  }
  note(SPI1->SR & (SPI_SR_OVR | SPI_SR_RXNE));
  note(SPI1->DR);
  note(SPI1->SR & SPI_SR_OVR);
#elif defined(SPI_FLASH)
  spi_on(0);
  select(1);
  exchange(0x9F);
  for (int i = 0; i < 3; ++i) note(exchange(0xFF));
  deselect();
  command(0x06);
  note(status());
  /* page program near the page's end: the address wraps within the page */
  select(1);
  command_at(0x02, 0x0001FE);
  for (uint32_t i = 0; i < 4; ++i) exchange(0x10 + i);
  deselect();
  uint32_t polls = 0;
  note(status());
  while (status() & 1) ++polls;
  note(polls);
  note(status());
  select(1);
  command_at(0x03, 0x000100);
  for (int i = 0; i < 2; ++i) note(exchange(0xFF));
  deselect();
  select(1);
  command_at(0x0B, 0x0001FE);
  exchange(0xFF); /* the dummy byte */
  for (int i = 0; i < 2; ++i) note(exchange(0xFF));
  deselect();
#elif defined(SPI_INTERRUPTS)
  /* PB13 SCK and PB15 MOSI alternate-function push-pull, PB14 MISO floating */
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_SPI2EN;
  GPIOB->CRH = (GPIOB->CRH & 0x000FFFFFu) | 0xB4B00000u;
  SPI2->CR1 = SPI_CR1_MSTR | SPI_CR1_BR_0 | SPI_CR1_BR_1 | SPI_CR1_DFF | SPI_CR1_SSM | SPI_CR1_SSI;
  SPI2->CR1 |= SPI_CR1_SPE;
  NVIC_EnableIRQ(SPI2_IRQn);
  SPI2->CR2 = SPI_CR2_RXNEIE | SPI_CR2_TXEIE;
  while (received < 4) {
  }
  for (int i = 0; i < 4; ++i) note(words_in[i]);
#elif defined(SPI_DMA)
  /* TX on DMA1 channel 3, RX on channel 2: eight bytes through the loopback */
  static const uint8_t out[8] = {1, 2, 3, 4, 0x55, 0xAA, 0xFE, 0x7F};
  static uint8_t in[8];
  spi_on(0);
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  DMA1_Channel2->CPAR = (uint32_t)&SPI1->DR;
  DMA1_Channel2->CMAR = (uint32_t)in;
  DMA1_Channel2->CNDTR = 8;
  DMA1_Channel2->CCR = DMA_CCR_MINC | DMA_CCR_EN;
  DMA1_Channel3->CPAR = (uint32_t)&SPI1->DR;
  DMA1_Channel3->CMAR = (uint32_t)out;
  DMA1_Channel3->CNDTR = 8;
  DMA1_Channel3->CCR = DMA_CCR_MINC | DMA_CCR_DIR | DMA_CCR_EN;
  SPI1->CR2 = SPI_CR2_RXDMAEN | SPI_CR2_TXDMAEN;
  while (!(DMA1->ISR & DMA_ISR_TCIF2)) {
  }
  for (int i = 0; i < 8; ++i) note(in[i]);
#endif
  for (;;) __asm volatile("wfi");
}
