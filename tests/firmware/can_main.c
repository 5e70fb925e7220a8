/* Test images that drive bxCAN the way a register-level driver does: each is
 * built with one CAN_* defined. They bring the clocks up to 72 MHz (PCLK1
 * 36 MHz), run the bus at 500 kbit/s (BRP 3: a quantum of 4 PCLK1 clocks;
 * 1 + 13 + 4 quanta a bit), keep what they read in `record` for the tests,
 * and idle in WFI.
 *   LOOPBACK   two frames through loopback mode, and the cycles the
 *              controller took to leave initialisation; four frames into a
 *              FIFO of three, without and with RFLM; then to sleep
 *   BUS        three mailboxes sent by identifier on the bus, acknowledged,
 *              then two by request order; each done in the TX interrupt;
 *              writes the chip ignores to a pending mailbox and to BTR
 *   UNACKED    no node acknowledges: NART's one attempt, then retries up to
 *              error passive and an abort; each error in the SCE interrupt
 *   FILTERS    a frame table through five filter banks, in silent loopback
 *   RECEIVE    frames from the bus through both FIFOs, taken in their
 *              interrupts, time-stamped with TTCM */
#include "stm32f10x.h"

volatile uint32_t record[64];
static volatile unsigned recorded;

static void note(uint32_t value) {
  if (recorded < sizeof record / sizeof record[0]) record[recorded++] = value;
}

#define MCR_TXFP 0x00000004u   /* MCR[2]: TXFP */
#define MCR_RFLM 0x00000008u   /* MCR[3]: RFLM */
#define MCR_NART 0x00000010u   /* MCR[4]: NART */
#define MCR_TTCM 0x00000080u   /* MCR[7]: TTCM */
#define MSR_ERRI 0x00000004u   /* MSR[2]: ERRI */
#define RF_FULL 0x00000008u    /* RFxR[3]: FULLx */
#define RF_FOVR 0x00000010u    /* RFxR[4]: FOVRx */
#define TSR_RQCP 0x00010101u   /* TSR[16], TSR[8], TSR[0]: RQCP2-RQCP0 */
#define TSR_TXOK 0x00020202u   /* TSR[17], TSR[9], TSR[1]: TXOK2-TXOK0 */
#define IER_TMEIE 0x00000001u  /* IER[0]: TMEIE */
#define IER_LECIE 0x00000800u  /* IER[11]: LECIE */
#define IER_ERRIE 0x00008000u  /* IER[15]: ERRIE */
#define TSR_RQCP0 0x00000001u  /* TSR[0]: RQCP0 */
#define TSR_ABRQ0 0x00000080u  /* TSR[7]: ABRQ0 */
#define TSR_TME 0x1C000000u    /* TSR[28:26]: TME2-TME0 */
#define TI_IDE 0x00000004u     /* TIxR[2]: IDE */
#define TI_RTR 0x00000002u     /* TIxR[1]: RTR */
#define ESR_EPVF 0x00000002u   /* ESR[1]: EPVF */
#define IER_FMPIE0 0x00000002u /* IER[1]: FMPIE0 */
#define IER_FMPIE1 0x00000010u /* IER[4]: FMPIE1 */
#define BTR_LBKM 0x40000000u   /* BTR[30]: LBKM */
#define BTR_SILM 0x80000000u   /* BTR[31]: SILM */
#define BTR_500K 0x003C0003u   /* BTR[22:20]: TS2 3, BTR[19:16]: TS1 12, BTR[9:0]: BRP 3 */
#define STD(id) ((uint32_t)(id) << 21)
#define EXT(id) (((uint32_t)(id) << 3) | TI_IDE)

/* bxCAN's clock, PA12 CAN_TX alternate-function push-pull 50 MHz (CNF 10,
 * MODE 11) and PA11 CAN_RX a floating input (CNF 01, MODE 00); then out of
 * sleep into initialisation, INAK acknowledging it. */
static void can_init(uint32_t btr, uint32_t mcr) {
  SystemInit();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_CAN1EN;
  GPIOA->CRH = (GPIOA->CRH & 0xFFF00FFFu) | 0x000B4000u;
  CAN1->MCR = (CAN1->MCR & ~CAN_MCR_SLEEP) | CAN_MCR_INRQ | mcr;
  while (!(CAN1->MSR & CAN_MSR_INAK)) {
  }
  CAN1->BTR = btr;
}

/* Normal mode asked for: INAK clears once the bus has shown 11 recessive
 * bits. Returns the cycles that took. */
static uint32_t can_start(void) {
  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
  const uint32_t from = DWT->CYCCNT;
  CAN1->MCR &= ~CAN_MCR_INRQ;
  while (CAN1->MSR & CAN_MSR_INAK) {
  }
  return DWT->CYCCNT - from;
}

/* Bank `bank` with its two registers, mode, scale and FIFO, activated. */
__attribute__((unused)) static void filter(int bank, uint32_t r1, uint32_t r2, int list, int wide, int fifo) {
  const uint32_t bit = 1u << bank;
  CAN1->FMR |= CAN_FMR_FINIT;
  CAN1->FA1R &= ~bit;
  CAN1->FM1R = list ? CAN1->FM1R | bit : CAN1->FM1R & ~bit;
  CAN1->FS1R = wide ? CAN1->FS1R | bit : CAN1->FS1R & ~bit;
  CAN1->FFA1R = fifo ? CAN1->FFA1R | bit : CAN1->FFA1R & ~bit;
  CAN1->sFilterRegister[bank].FR1 = r1;
  CAN1->sFilterRegister[bank].FR2 = r2;
  CAN1->FA1R |= bit;
  CAN1->FMR &= ~CAN_FMR_FINIT;
}

/* Mailbox `box` loaded and requested. */
__attribute__((unused)) static void send(int box, uint32_t tir, uint32_t dlc, uint32_t low, uint32_t high) {
  CAN1->sTxMailBox[box].TDTR = dlc;
  CAN1->sTxMailBox[box].TDLR = low;
  CAN1->sTxMailBox[box].TDHR = high;
  CAN1->sTxMailBox[box].TIR = tir | CAN_TI0R_TXRQ;
}

__attribute__((unused)) static void wait_sent(void) {
  while (!(CAN1->TSR & TSR_RQCP0)) {
  }
}

/* FIFO `fifo`'s output mailbox into the record, then released. */
__attribute__((unused)) static void take(int fifo) {
  note(CAN1->sFIFOMailBox[fifo].RIR);
  note(CAN1->sFIFOMailBox[fifo].RDTR);
  note(CAN1->sFIFOMailBox[fifo].RDLR);
  note(CAN1->sFIFOMailBox[fifo].RDHR);
  if (fifo == 0) {
    CAN1->RF0R = CAN_RF0R_RFOM0;
  } else {
    CAN1->RF1R = CAN_RF0R_RFOM0;
  }
}

/* Back to initialisation, and INAK acknowledging it. */
__attribute__((unused)) static void can_stop(void) {
  CAN1->MCR |= CAN_MCR_INRQ;
  while (!(CAN1->MSR & CAN_MSR_INAK)) {
  }
}

#if defined(CAN_LOOPBACK)
/* Four frames into FIFO 0 without releasing it; then RF0R, the identifiers
 * the FIFO kept, and RF0R once FULL and FOVR are cleared. */
static void overrun(void) {
  for (uint32_t id = 0x201; id <= 0x204; ++id) {
    send(0, STD(id), 0, 0, 0);
    wait_sent();
  }
  note(CAN1->RF0R);
  while (CAN1->RF0R & CAN_RF0R_FMP0) {
    note(CAN1->sFIFOMailBox[0].RIR >> 21);
    CAN1->RF0R = CAN_RF0R_RFOM0;
  }
  CAN1->RF0R = RF_FULL | RF_FOVR;
  note(CAN1->RF0R);
}
#endif

#if defined(CAN_BUS)
static volatile uint32_t done_count, done_ok;

/* RQCP cleared by writing 1, which clears TXOK with it: kept first. */
void USB_HP_CAN1_TX_IRQHandler(void) {
  const uint32_t tsr = CAN1->TSR;
  done_ok |= tsr & TSR_TXOK;
  ++done_count;
  CAN1->TSR = tsr & TSR_RQCP;
}
#endif

#if defined(CAN_UNACKED)
static volatile uint32_t errors;

void CAN1_SCE_IRQHandler(void) {
  ++errors;
  CAN1->MSR = MSR_ERRI;
}
#endif

#if defined(CAN_RECEIVE)
void USB_LP_CAN1_RX0_IRQHandler(void) {
  while (CAN1->RF0R & CAN_RF0R_FMP0) take(0);
}

void CAN1_RX1_IRQHandler(void) {
  while (CAN1->RF1R & CAN_RF0R_FMP0) take(1);
}
#endif

#if defined(CAN_FILTERS)
/* The frames the filter table is tried with, as TIxR holds them. */
static const uint32_t kFrames[] = {
    STD(0x123), STD(0x123) | TI_RTR, EXT(0x12345678), STD(0x7FF) | TI_RTR, STD(0x7FF),          STD(0x20A),
    STD(0x300), STD(0x012),          EXT(0x20A),      EXT(0x08000000),     STD(0x013) | TI_RTR,
};
#endif

int main(void) {
#if defined(CAN_LOOPBACK)
  can_init(BTR_500K | BTR_LBKM, 0);
  filter(0, 0, 0, 0, 1, 0); /* 32-bit mask, nothing compared: every frame to FIFO 0 */
  note(can_start());
  send(0, STD(0x123), 4, 0xEFBEADDEu, 0);
  wait_sent();
  note(CAN1->TSR);
  take(0);
  send(1, EXT(0x1ABCDEF0) | TI_RTR, 2, 0, 0);
  while (!(CAN1->RF0R & CAN_RF0R_FMP0)) {
  }
  take(0);
  note(CAN1->RF0R);
  overrun();
  can_stop();
  CAN1->MCR |= MCR_RFLM;
  can_start();
  overrun();
  CAN1->MCR |= CAN_MCR_SLEEP;
  while (!(CAN1->MSR & CAN_MSR_SLAK)) {
  }
  note(CAN1->MSR);
#elif defined(CAN_BUS)
  can_init(BTR_500K, 0);
  /* loaded in initialisation, sent once normal: the lowest identifier first */
  send(0, STD(0x300), 1, 0x03, 0);
  send(1, STD(0x100), 8, 0x44332211u, 0x88776655u);
  send(2, EXT(0x100), 0, 0, 0);
  note(CAN1->TSR);
  CAN1->sTxMailBox[1].TDLR = 0; /* ignored: the mailbox is pending */
  can_start();
  CAN1->BTR = 0; /* ignored: out of initialisation */
  while ((CAN1->TSR & TSR_TME) != TSR_TME) {
  }
  note(CAN1->TSR);
  note(CAN1->ESR);
  /* by request order with TXFP, each done in the interrupt */
  can_stop();
  CAN1->MCR |= MCR_TXFP;
  CAN1->TSR = TSR_RQCP;
  CAN1->IER = IER_TMEIE;
  NVIC_EnableIRQ(USB_HP_CAN1_TX_IRQn);
  send(0, STD(0x7F0), 0, 0, 0);
  send(1, STD(0x010), 0, 0, 0);
  can_start();
  while (done_count < 2) {
  }
  note(done_ok);
#elif defined(CAN_UNACKED)
  can_init(BTR_500K, MCR_NART);
  CAN1->IER = IER_ERRIE | IER_LECIE;
  NVIC_EnableIRQ(CAN1_SCE_IRQn);
  can_start();
  send(0, STD(0x123), 1, 0x55, 0);
  wait_sent();
  note(CAN1->TSR);
  note(CAN1->ESR);
  CAN1->TSR = TSR_RQCP0;
  CAN1->MCR &= ~MCR_NART;
  send(0, STD(0x124), 1, 0x66, 0);
  while (!(CAN1->ESR & ESR_EPVF)) {
  }
  CAN1->TSR = TSR_ABRQ0;
  wait_sent();
  note(CAN1->TSR);
  note(CAN1->ESR);
  note(errors);
#elif defined(CAN_FILTERS)
  can_init(BTR_500K | BTR_LBKM | BTR_SILM, 0);
  /* 0: 32-bit mask, standard data frames 0x100-0x1FF, FIFO 0 */
  filter(0, STD(0x100), STD(0x700) | TI_IDE | TI_RTR, 0, 1, 0);
  /* 1: 32-bit list, extended 0x12345678 and remote 0x7FF, FIFO 1 */
  filter(1, EXT(0x12345678), STD(0x7FF) | TI_RTR, 1, 1, 1);
  /* 2: two 16-bit masks, data frames of STID 0x200-0x20F, standard or
   * extended, and exactly standard data 0x300, FIFO 0 */
  filter(2, (0x7F0u << 5 | 0x10u) << 16 | 0x200u << 5, (0xFFFFu << 16) | 0x300u << 5, 0, 0, 0);
  /* 3: a 16-bit list of four standard data frames 0x010-0x013, FIFO 1 */
  filter(3, 0x011u << 21 | 0x010u << 5, 0x013u << 21 | 0x012u << 5, 1, 0, 1);
  /* 4: 32-bit mask of everything, FIFO 0, left inactive: numbered all the same */
  filter(4, 0, 0, 0, 1, 0);
  CAN1->FA1R &= ~(1u << 4);
  /* 5: 32-bit mask of every extended frame, FIFO 0 */
  filter(5, TI_IDE, TI_IDE, 0, 1, 0);
  can_start();
  for (unsigned i = 0; i < sizeof kFrames / sizeof kFrames[0]; ++i) {
    send(0, kFrames[i], 0, 0, 0);
    wait_sent();
    CAN1->TSR = TSR_RQCP0;
    if (CAN1->RF0R & CAN_RF0R_FMP0) {
      note(1);
      note(CAN1->sFIFOMailBox[0].RDTR >> 8 & 0xFF);
      CAN1->RF0R = CAN_RF0R_RFOM0;
    } else if (CAN1->RF1R & CAN_RF0R_FMP0) {
      note(2);
      note(CAN1->sFIFOMailBox[1].RDTR >> 8 & 0xFF);
      CAN1->RF1R = CAN_RF0R_RFOM0;
    } else {
      note(0);
      note(0);
    }
  }
#elif defined(CAN_RECEIVE)
  can_init(BTR_500K, MCR_TTCM);
  filter(0, STD(0x100), STD(0x700), 0, 1, 0); /* 0x100-0x1FF to FIFO 0 */
  filter(1, TI_IDE, TI_IDE, 0, 1, 1);         /* extended frames to FIFO 1 */
  CAN1->IER = IER_FMPIE0 | IER_FMPIE1;
  NVIC_EnableIRQ(USB_LP_CAN1_RX0_IRQn);
  NVIC_EnableIRQ(CAN1_RX1_IRQn);
  can_start();
#endif
  for (;;) {
    __WFI();
  }
}
