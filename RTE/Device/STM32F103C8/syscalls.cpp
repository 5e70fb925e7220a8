/*
 * The system calls of the C library (newlib-nano) on our device support:
 * malloc's heap from the linker script's `end` to `_eheap`, and stdout and
 * stderr on the USART named by VISTREL_STDOUT (USART1, USART2 or USART3;
 * USART1 when not defined).
 *
 * The application configures that USART (its clock, its TX pin, the baud
 * rate, CR1[13]: UE and CR1[3]: TE) before the first output; each character
 * waits for SR[7]: TXE and goes to DR, a '\n' as "\r\n". There is no input,
 * no file and no other process: stdin reads as at its end, and every other
 * call fails with the errno the C library expects.
 */
#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>

#include "stm32f10x.h"

#ifndef VISTREL_STDOUT
#define VISTREL_STDOUT USART1
#endif

extern "C" {
extern char end[];    /* the heap's first byte, at the stack's top */
extern char _eheap[]; /* past the heap's last byte: the end of RAM */

void *_sbrk(ptrdiff_t increment);
int _write(int file, const char *data, int length);
int _read(int file, char *data, int length);
int _close(int file);
int _fstat(int file, struct stat *status);
int _isatty(int file);
int _lseek(int file, int offset, int whence);
void _exit(int status) __attribute__((noreturn));
int _kill(int pid, int signal);
int _getpid(void);
}

namespace {

char *heap_break = end;

/* stdin, stdout and stderr */
bool is_console(int file) { return file >= 0 && file <= 2; }

void put(char c) {
  while (!(VISTREL_STDOUT->SR & USART_SR_TXE)) {
  }
  VISTREL_STDOUT->DR = (uint8_t)c;
}

}  // namespace

/* Moves the heap's break by `increment`; a break past `_eheap` (or before
 * `end`) is refused, and malloc returns NULL. */
extern "C" void *_sbrk(ptrdiff_t increment) {
  if (increment > _eheap - heap_break || increment < end - heap_break) {
    errno = ENOMEM;
    return (void *)-1;
  }
  char *previous = heap_break;
  heap_break += increment;
  return previous;
}

extern "C" int _write(int file, const char *data, int length) {
  if (file != 1 && file != 2) {
    errno = EBADF;
    return -1;
  }
  for (int i = 0; i < length; ++i) {
    if (data[i] == '\n') put('\r');
    put(data[i]);
  }
  return length;
}

extern "C" int _read(int file, char *, int) {
  if (file != 0) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

extern "C" int _close(int) {
  errno = EBADF;
  return -1;
}

/* A character device: the C library buffers stdout by lines. */
extern "C" int _fstat(int file, struct stat *status) {
  if (!is_console(file)) {
    errno = EBADF;
    return -1;
  }
  *status = {};
  status->st_mode = S_IFCHR;
  return 0;
}

extern "C" int _isatty(int file) {
  if (!is_console(file)) {
    errno = EBADF;
    return 0;
  }
  return 1;
}

extern "C" int _lseek(int file, int, int) {
  errno = is_console(file) ? ESPIPE : EBADF;
  return -1;
}

/* exit() and a failed assert() end here, for ever. */
extern "C" void _exit(int) {
  for (;;) {
  }
}

extern "C" int _kill(int, int) {
  errno = EINVAL;
  return -1;
}

extern "C" int _getpid(void) { return 1; }
