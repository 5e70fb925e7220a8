/* Images with the C library on our device support, each telling on its
 * stdout what it found:
 *   LIBC_HEAP    malloc until it returns NULL, every block filled; then the
 *                break moved to the heap's end and one byte past it
 *   LIBC_USART2  stdout and stderr on USART2, and the calls that fail */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "stm32f10x.h"

#define BLOCK 256

#if defined(LIBC_HEAP)
extern char end[], _eheap[];

/* in .data, below the stack: filling the heap leaves it alone */
static volatile unsigned sentinel = 0x5afe;

int main(void) {
  /* APB2ENR[2]: IOPAEN, [14]: USART1EN; PA9 alternate-function push-pull */
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~0xF0u) | 0xB0u;
  USART1->BRR = 625; /* 72 MHz / 115200 */
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;

  printf("heap %u bytes\n", (unsigned)(_eheap - end));
  unsigned blocks = 0;
  char *lowest = _eheap, *highest = end;
  errno = 0;
  for (char *block; (block = malloc(BLOCK)) != NULL; ++blocks) {
    memset(block, 0xa5, BLOCK);
    if (block < lowest) lowest = block;
    if (block > highest) highest = block;
  }
  printf("%u blocks, then NULL with %s\n", blocks, errno == ENOMEM ? "ENOMEM" : "another errno");
  printf("blocks from end + %u to _eheap - %u\n", (unsigned)(lowest - end), (unsigned)(_eheap - (highest + BLOCK)));

  char *const at = sbrk(0);
  const ptrdiff_t room = _eheap - at;
  errno = 0;
  const int past_refused = sbrk(room + 1) == (void *)-1 && errno == ENOMEM;
  const int to_end_taken = sbrk(room) == at && sbrk(0) == _eheap;
  const int below_refused = sbrk(end - _eheap - 1) == (void *)-1;
  printf("break %s one byte past _eheap, %s to _eheap, %s below end\n", past_refused ? "refused" : "TAKEN",
         to_end_taken ? "taken" : "NOT TAKEN", below_refused ? "refused" : "TAKEN");
  printf("sentinel %s\n", sentinel == 0x5afe ? "intact" : "overwritten");
  while (!(USART1->SR & USART_SR_TC)) {
  }
  for (;;) {
  }
}

#elif defined(LIBC_USART2)
int main(void) {
  /* APB2ENR[2]: IOPAEN, APB1ENR[17]: USART2EN; PA2 alternate-function push-pull */
  RCC->APB2ENR |= 1u << 2;
  RCC->APB1ENR |= 1u << 17;
  GPIOA->CRL = (GPIOA->CRL & ~0xF00u) | 0xB00u;
  USART2->BRR = 313; /* 36 MHz / 115200 */
  USART2->CR1 = USART_CR1_UE | USART_CR1_TE;

  printf("stdout on USART%d\n", 2);
  fprintf(stderr, "stderr too\n");
  errno = 0;
  const int bad_file = write(3, "x", 1) == -1 && errno == EBADF;
  const int input_ends = getchar() == EOF;
  printf("file 3 %s, stdin %s\n", bad_file ? "EBADF" : "WRITTEN", input_ends ? "at its end" : "READ");
  while (!(USART2->SR & USART_SR_TC)) {
  }
  for (;;) {
  }
}
#endif
