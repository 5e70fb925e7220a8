/* Test images with a USB full-speed device of their own: a CDC-ACM function
 * (a communication interface with its notification endpoint 0x83, a data
 * interface with bulk OUT 0x01 and bulk IN 0x82) that echoes what the host
 * sends. Each is built with one USB_* defined:
 *   USB_CDC             holds D+ low on PA12 for 10 ms, so that the host sees
 *                       a detach, then enumerates and echoes
 *   USB_SILENT          powers the USB up but never answers
 *   USB_BAD_DESCRIPTOR  answers with a device descriptor whose
 *                       bMaxPacketSize0 no full-speed device has
 *   USB_CLOCK           takes the USB out of reset at USBCLK 72 MHz (USBPRE 1)
 *   USB_STUCK           writes its IN packets but never makes STAT_TX VALID,
 *                       so the host meets only NAKs
 * The stack answers the standard requests the host makes while it
 * enumerates and the CDC class requests, from the USB interrupt. What the
 * host set is kept in `record`: the configuration, the line coding's rate,
 * the control line state, and the bytes echoed. */
#include "delay.h"
#include "stm32f10x.h"

volatile uint32_t record[4];

/* EPnR fields (RM0008's USB_EPnR): CTR_RX and CTR_TX clear by writing 0,
 * DTOG and STAT toggle by writing 1, the rest take the value written. */
#define EP_CTR_RX 0x8000u
#define EP_SETUP 0x0800u
#define EP_TYPE_BULK 0x0000u
#define EP_TYPE_CONTROL 0x0200u
#define EP_TYPE_INTERRUPT 0x0600u
#define EP_KEPT 0x070Fu /* EP_TYPE, EP_KIND, EA */
#define EP_CTR_TX 0x0080u
#define EP_STAT_RX 0x3000u
#define EP_STAT_TX 0x0030u
#define STAT_STALL 1u
#define STAT_NAK 2u
#define STAT_VALID 3u

#define EPR(n) (*(volatile uint32_t *)(USB_BASE + 4u * (n)))
/* The packet memory: 16-bit words at 32-bit spacing. */
#define PMA(address) (*(volatile uint32_t *)(USB_PMAADDR + 2u * (address)))

/* The buffer descriptor table at 0, 8 bytes an endpoint, then the buffers. */
#define ADDR_TX(n) PMA(8u * (n))
#define COUNT_TX(n) PMA(8u * (n) + 2u)
#define ADDR_RX(n) PMA(8u * (n) + 4u)
#define COUNT_RX(n) PMA(8u * (n) + 6u)
#define EP0_RX 0x40u
#define EP0_TX 0x80u
#define EP1_RX 0xC0u
#define EP2_TX 0x100u
#define EP3_TX 0x140u
#define MAX_PACKET 64u
#define COUNT_RX_64 0x8400u /* BL_SIZE 1, NUM_BLOCK 1: 64 bytes */

#if defined(USB_STUCK)
#define EP0_IN_READY STAT_NAK
#else
#define EP0_IN_READY STAT_VALID
#endif

#if defined(USB_BAD_DESCRIPTOR)
#define EP0_SIZE_SAID 7u
#else
#define EP0_SIZE_SAID MAX_PACKET
#endif

static const uint8_t device_descriptor[18] = {
    18,   1,    0x00, 0x02,          /* bLength, DEVICE, bcdUSB 2.00 */
    0x02, 0,    0,    EP0_SIZE_SAID, /* class CDC, bMaxPacketSize0 */
    0x09, 0x12, 0x01, 0x00,          /* idVendor 0x1209, idProduct 0x0001 */
    0x00, 0x01,                      /* bcdDevice 1.00 */
    0,    0,    0,    1,             /* no strings, 1 configuration */
};

static const uint8_t configuration_descriptor[67] = {
    9, 2,    67,   0,    2,          1,    0,    0x80, 50, /* 2 interfaces, configuration 1, bus powered, 100 mA */
    9, 4,    0,    0,    1,          0x02, 0x02, 0x01, 0,  /* interface 0: CDC ACM, AT commands */
    5, 0x24, 0x00, 0x10, 0x01,                             /* header, CDC 1.10 */
    5, 0x24, 0x01, 0x00, 1,                                /* call management: data interface 1 */
    4, 0x24, 0x02, 0x02,                                   /* ACM: line coding and control line state */
    5, 0x24, 0x06, 0,    1,                                /* union: 0 controls 1 */
    7, 5,    0x83, 0x03, 8,          0,    16,             /* notifications: interrupt IN, 8 bytes, 16 ms */
    9, 4,    1,    0,    2,          0x0A, 0,    0,    0,  /* interface 1: CDC data */
    7, 5,    0x01, 0x02, MAX_PACKET, 0,    0,              /* bulk OUT */
    7, 5,    0x82, 0x02, MAX_PACKET, 0,    0,              /* bulk IN */
};

static const uint8_t *ep0_data;
static uint32_t ep0_left;
static int ep0_zero_packet; /* a last packet of 64 bytes ends the stage only with one of none after it */
static uint32_t pending_address;
static uint8_t line_coding[7];
static int line_coding_due;

/* Sets STAT_RX or STAT_TX to `stat`, leaving the other toggles and both CTR
 * bits as they are. */
static void set_stat(int n, uint32_t field, uint32_t stat) {
  const uint32_t epr = EPR(n);
  const uint32_t wanted = field == EP_STAT_RX ? stat << 12 : stat << 4;
  EPR(n) = (epr & EP_KEPT) | EP_CTR_RX | EP_CTR_TX | ((epr ^ wanted) & field);
}

static void clear_ctr(int n, uint32_t ctr) { EPR(n) = (EPR(n) & EP_KEPT) | ((EP_CTR_RX | EP_CTR_TX) & ~ctr); }

static void pma_write(uint32_t at, const uint8_t *bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i += 2) {
    const uint32_t high = i + 1 < count ? bytes[i + 1] : 0;
    PMA(at + i) = bytes[i] | (high << 8);
  }
}

static void pma_read(uint32_t at, uint8_t *bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; i += 2) {
    const uint32_t word = PMA(at + i);
    bytes[i] = (uint8_t)word;
    if (i + 1 < count) bytes[i + 1] = (uint8_t)(word >> 8);
  }
}

/* The next packet of EP0's data stage, or the zero-length one. */
static void ep0_next_packet(void) {
  const uint32_t count = ep0_left < MAX_PACKET ? ep0_left : MAX_PACKET;
  pma_write(EP0_TX, ep0_data, count);
  COUNT_TX(0) = count;
  ep0_data += count;
  ep0_left -= count;
  if (count < MAX_PACKET) ep0_zero_packet = 0;
  set_stat(0, EP_STAT_TX, EP0_IN_READY);
}

static void ep0_send(const uint8_t *data, uint32_t size, uint32_t asked) {
  ep0_data = data;
  ep0_left = size < asked ? size : asked;
  ep0_zero_packet = ep0_left < asked;
  ep0_next_packet();
}

static void ep0_stall(void) {
  set_stat(0, EP_STAT_TX, STAT_STALL);
  set_stat(0, EP_STAT_RX, STAT_STALL);
}

static void ep0_status_in(void) { ep0_send(0, 0, 0); }

static void setup_request(void) {
  uint8_t r[8];
  pma_read(EP0_RX, r, 8);
  const uint32_t value = r[2] | (uint32_t)r[3] << 8;
  const uint32_t length = r[6] | (uint32_t)r[7] << 8;
  const uint32_t request = (uint32_t)r[0] << 8 | r[1];
  switch (request) {
    case 0x8006: /* GET_DESCRIPTOR */
      if ((value >> 8) == 1) {
        ep0_send(device_descriptor, sizeof device_descriptor, length);
      } else if ((value >> 8) == 2) {
        ep0_send(configuration_descriptor, sizeof configuration_descriptor, length);
      } else {
        ep0_stall();
      }
      break;
    case 0x0005: /* SET_ADDRESS: takes effect after the status stage */
      pending_address = value & 0x7F;
      ep0_status_in();
      break;
    case 0x0009: /* SET_CONFIGURATION */
      record[0] = value;
      ep0_status_in();
      break;
    case 0x2120: /* SET_LINE_CODING: seven bytes in the data stage */
      line_coding_due = 1;
      set_stat(0, EP_STAT_RX, STAT_VALID);
      break;
    case 0xA121: /* GET_LINE_CODING */
      ep0_send(line_coding, sizeof line_coding, length);
      break;
    case 0x2122: /* SET_CONTROL_LINE_STATE */
      record[2] = value;
      ep0_status_in();
      break;
    default:
      ep0_stall();
      break;
  }
}

static void endpoint0(uint32_t epr) {
  if (epr & EP_CTR_RX) {
    clear_ctr(0, EP_CTR_RX);
    if (epr & EP_SETUP) {
      setup_request();
    } else if (line_coding_due) {
      pma_read(EP0_RX, line_coding, sizeof line_coding);
      line_coding_due = 0;
      record[1] = line_coding[0] | (uint32_t)line_coding[1] << 8 | (uint32_t)line_coding[2] << 16 |
                  (uint32_t)line_coding[3] << 24;
      ep0_status_in();
    }
    set_stat(0, EP_STAT_RX, STAT_VALID);
  }
  if (epr & EP_CTR_TX) {
    clear_ctr(0, EP_CTR_TX);
    if (pending_address) {
      USB->DADDR = USB_DADDR_EF | pending_address;
      pending_address = 0;
    } else if (ep0_left || ep0_zero_packet) {
      ep0_next_packet();
    }
  }
}

/* A packet from the host goes back on bulk IN; OUT stays NAK until it has. */
static void echo(void) {
  uint8_t bytes[MAX_PACKET];
  const uint32_t count = COUNT_RX(1) & 0x3FF;
  clear_ctr(1, EP_CTR_RX);
  pma_read(EP1_RX, bytes, count);
  pma_write(EP2_TX, bytes, count);
  COUNT_TX(2) = count;
  record[3] += count;
  set_stat(2, EP_STAT_TX, STAT_VALID);
}

static void echoed(void) {
  clear_ctr(2, EP_CTR_TX);
  set_stat(1, EP_STAT_RX, STAT_VALID);
}

/* After a USB reset every endpoint register is clear and the address 0. */
static void usb_reset(void) {
  USB->BTABLE = 0;
  ADDR_TX(0) = EP0_TX;
  ADDR_RX(0) = EP0_RX;
  COUNT_RX(0) = COUNT_RX_64;
  ADDR_RX(1) = EP1_RX;
  COUNT_RX(1) = COUNT_RX_64;
  ADDR_TX(2) = EP2_TX;
  COUNT_TX(2) = 0;
  ADDR_TX(3) = EP3_TX;
  COUNT_TX(3) = 0;
  EPR(0) = EP_TYPE_CONTROL | STAT_VALID << 12 | STAT_NAK << 4;
  EPR(1) = EP_TYPE_BULK | 1 | STAT_VALID << 12;
  EPR(2) = EP_TYPE_BULK | 2 | STAT_NAK << 4;
  EPR(3) = EP_TYPE_INTERRUPT | 3 | STAT_NAK << 4;
  pending_address = 0;
  USB->DADDR = USB_DADDR_EF;
}

void USB_LP_CAN1_RX0_IRQHandler(void) {
  uint32_t istr;
  while ((istr = USB->ISTR) & USB_ISTR_CTR) {
    const int n = (int)(istr & USB_ISTR_EP_ID);
    const uint32_t epr = EPR(n);
    if (n == 0) {
      endpoint0(epr);
    } else if (n == 1) {
      echo();
    } else if (n == 2) {
      echoed();
    } else {
      clear_ctr(n, EP_CTR_RX | EP_CTR_TX);
    }
  }
  if (istr & USB_ISTR_RESET) {
    USB->ISTR = (uint16_t)~USB_ISTR_RESET;
    usb_reset();
  }
}

int main(void) {
  SystemInit();
  Delay_Init(72);
#if defined(USB_CLOCK)
  RCC->CFGR |= RCC_CFGR_USBPRE;
#endif
#if defined(USB_CDC)
  /* PA12 a push-pull output driving low for 10 ms: the host sees a detach */
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->BRR = 1u << 12;
  GPIOA->CRH = (GPIOA->CRH & ~0x000F0000u) | 0x00030000u;
  Delay_ms(10);
  GPIOA->CRH = (GPIOA->CRH & ~0x000F0000u) | 0x00040000u;
#endif
  RCC->APB1ENR |= RCC_APB1ENR_USBEN;
  USB->CNTR = USB_CNTR_FRES; /* transceiver powered, still in reset */
  Delay_us(1);               /* its start-up time */
  USB->CNTR = 0;
  USB->ISTR = 0;
#if !defined(USB_SILENT)
  USB->CNTR = USB_CNTR_CTRM | USB_CNTR_RESETM;
  NVIC_EnableIRQ(USB_LP_CAN1_RX0_IRQn);
#endif
  for (;;) __asm volatile("wfi");
}
