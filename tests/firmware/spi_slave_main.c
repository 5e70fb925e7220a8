/* Test images that answer on SPI1 or SPI2 as a slave, in the shapes slave
 * drivers take: each is built with one SPI_SLAVE_* defined. The masters are
 * the test's controller parts; what the image received is kept in `record`
 * for the tests, and what it sent back is in the controller's report. */
#include "stm32f10x.h"

volatile uint32_t record[24];
static volatile unsigned recorded;

static void note(uint32_t value) {
  if (recorded < sizeof record / sizeof record[0]) record[recorded++] = value;
}

/* SPI1 as a slave: PA4 NSS, PA5 SCK and PA7 MOSI floating inputs (CNF 01,
 * MODE 00), PA6 MISO alternate-function push-pull 50 MHz (CNF 10, MODE 11). */
__attribute__((unused)) static void spi1_slave_pins(void) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
  GPIOA->CRL = (GPIOA->CRL & 0x0000FFFFu) | 0x4B440000u;
}

#if defined(SPI_SLAVE_INTERRUPTS)
/* Hardware NSS, mode 0, 8 bits MSB first: the first reply waits in DR
 * before the master comes; TXE's interrupt gives the next as each frame
 * starts, RXNE's takes each frame received. */
static volatile unsigned sent = 1, received;

void SPI1_IRQHandler(void) {
  const uint32_t sr = SPI1->SR;
  if (sr & SPI_SR_RXNE) {
    note(SPI1->DR);
    ++received;
  }
  if ((SPI1->CR2 & SPI_CR2_TXEIE) && (sr & SPI_SR_TXE)) {
    SPI1->DR = 0xA0u + sent++;
    if (sent == 4) SPI1->CR2 &= ~SPI_CR2_TXEIE;
  }
}

int main(void) {
  spi1_slave_pins();
  SPI1->CR1 = 0; /* slave, SSM 0: selected by the NSS pin */
  SPI1->DR = 0xA0;
  SPI1->CR1 |= SPI_CR1_SPE;
  NVIC_EnableIRQ(SPI1_IRQn);
  SPI1->CR2 = SPI_CR2_RXNEIE | SPI_CR2_TXEIE;
  while (received < 4) {
    __WFI();
  }
  note(SPI1->SR & (SPI_SR_OVR | SPI_SR_BSY));
  for (;;) {
    __WFI();
  }
}

#elif defined(SPI_SLAVE_POLLED)
/* SPI2, software NSS (SSM, SSI 0: always selected), mode 3, 16-bit frames
 * LSB first, polled: TXE then the next reply, RXNE then the frame. A second
 * transfer is left unread: OVR, the first frame kept; SR then DR clears it. */
int main(void) {
  static const uint16_t replies[3] = {0x1234, 0x5678, 0x9ABC};
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_SPI2EN;
  /* PB13 SCK and PB15 MOSI floating inputs, PB14 MISO alternate-function push-pull */
  GPIOB->CRH = (GPIOB->CRH & 0x000FFFFFu) | 0x4B400000u;
  SPI2->CR1 = SPI_CR1_SSM | SPI_CR1_DFF | SPI_CR1_LSBFIRST | SPI_CR1_CPOL | SPI_CR1_CPHA;
  SPI2->DR = replies[0];
  SPI2->CR1 |= SPI_CR1_SPE;
  for (unsigned i = 0; i < 2; ++i) {
    while (!(SPI2->SR & SPI_SR_TXE)) {
    }
    SPI2->DR = replies[i + 1];
    while (!(SPI2->SR & SPI_SR_RXNE)) {
    }
    note(SPI2->DR);
  }
  while (!(SPI2->SR & SPI_SR_OVR)) {
  }
  note(SPI2->SR & (SPI_SR_OVR | SPI_SR_RXNE));
  note(SPI2->DR);
  note(SPI2->SR & SPI_SR_OVR);
  for (;;) {
    __WFI();
  }
}

#elif defined(SPI_SLAVE_DMA)
/* Hardware NSS, mode 1: eight bytes in on DMA1 channel 2 and eight out on
 * channel 3, queued before the master comes. */
int main(void) {
  static const uint8_t out[8] = {0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87};
  static uint8_t in[8];
  spi1_slave_pins();
  RCC->AHBENR |= RCC_AHBENR_DMA1EN;
  DMA1_Channel2->CPAR = (uint32_t)&SPI1->DR;
  DMA1_Channel2->CMAR = (uint32_t)in;
  DMA1_Channel2->CNDTR = sizeof in;
  DMA1_Channel2->CCR = DMA_CCR_MINC | DMA_CCR_EN;
  DMA1_Channel3->CPAR = (uint32_t)&SPI1->DR;
  DMA1_Channel3->CMAR = (uint32_t)out;
  DMA1_Channel3->CNDTR = sizeof out;
  DMA1_Channel3->CCR = DMA_CCR_MINC | DMA_CCR_DIR | DMA_CCR_EN;
  SPI1->CR1 = SPI_CR1_CPHA;
  SPI1->CR2 = SPI_CR2_RXDMAEN | SPI_CR2_TXDMAEN;
  SPI1->CR1 |= SPI_CR1_SPE;
  while (!(DMA1->ISR & DMA_ISR_TCIF2)) {
  }
  for (unsigned i = 0; i < sizeof in; ++i) note(in[i]);
  for (;;) {
    __WFI();
  }
}
#endif
