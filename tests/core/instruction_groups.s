.syntax unified
.thumb
.cpu cortex-m3
alu:
 movs r0, #5
 adds r1, r0, #3
 subs r2, r1, r0
 lsls r3, r0, #31
 lsrs r4, r3, #1
 asrs r5, r3, #4
 movs r6, #7
 rors r3, r3, r6
 adcs r1, r1, r2
 sbcs r2, r2, r1
 rsbs r4, r4, #0
 cmp r4, r5
 cmn r0, r1
 tst r0, r6
 mvns r6, r6
 orrs r6, r0
 bics r6, r1
 muls r6, r0, r6
 eors r6, r1
.Lalu_end:
 bkpt #0
 .ltorg
wide:
 mov.w r0, #0x00AB00AB
 movw r1, #0xBEEF
 movt r1, #0xDEAD
 adds.w r2, r1, #0xFF000000
 add.w r3, r2, r1, ror #7
 subs.w r4, r3, r2, lsr #32
 orn r5, r4, #0xF0
 teq r5, r4, asr #3
 rrxs r6, r5
 lsl.w r7, r6, r0
 asrs.w r8, r5, r1
 bic.w r9, r8, #0x3FC
 rsb r10, r9, r8, lsl #2
 adc.w r11, r10, r9
 sbcs.w r12, r11, #1
 addw r0, r1, #0xABC
 subw r1, r0, #0x123
 cmp.w r1, #0x100
.Lwide_end:
 bkpt #0
 .ltorg
bits:
 movw r0, #1
 movt r0, #0x8000
 clz r1, r0
 rbit r2, r0
 rev r3, r1
 rev16 r4, r2
 revsh r5, r3
 ubfx r6, r0, #3, #7
 sbfx r7, r0, #28, #4
 bfi r8, r0, #4, #12
 bfc r8, #8, #3
 ssat r9, #8, r0
 usat r10, #7, r0, asr #2
 sxtb r11, r0
 uxth r12, r0, ror #8
 sxth r1, r2
 uxtb r2, r3
.Lbits_end:
 bkpt #0
 .ltorg
mul:
 mov r0, #-7
 movw r1, #0x86A0
 movt r1, #1
 mul r2, r0, r1
 mla r3, r0, r1, r2
 mls r4, r0, r1, r3
 umull r5, r6, r0, r1
 smull r7, r8, r0, r1
 umlal r5, r6, r0, r1
 smlal r7, r8, r0, r1
 udiv r9, r1, r0
 sdiv r10, r1, r0
 mov r11, #0
 udiv r12, r1, r11
.Lmul_end:
 bkpt #0
 .ltorg
mem:
 ldr r0, =0x20000100
 movs r1, #0xAB
 str r1, [r0]
 strb r1, [r0, #5]
 strh r1, [r0, #6]
 ldr r2, [r0]
 ldrb r3, [r0, #5]
 ldrsb r4, [r0, #5]
 ldrh r5, [r0, #6]
 ldrsh r6, [r0, #6]
 str r1, [r0, #4]!
 ldr r7, [r0], #-4
 movs r2, #3
 str.w r1, [r0, r2, lsl #2]
 ldr.w r8, [r0, r2, lsl #2]
 ldrb.w r9, [r0, #-1]
 strd r1, r2, [r0, #16]
 ldrd r10, r11, [r0, #16]
 push {r0-r3, lr}
 pop {r4-r7}
 pop {r1}
 stmia r0!, {r1, r2}
 ldmdb r0!, {r3, r4}
 stmdb sp!, {r8-r11}
 ldmia.w sp!, {r8-r11}
 ldr r12, [r0, #1]
 ldrex r5, [r0]
 strex r6, r1, [r0]
 strex r7, r1, [r0]
 ldrexb r5, [r0]
 clrex
 strexb r6, r1, [r0]
 ldr r9, .Lliteral
 b .Lmem_end
 .align 2
.Lliteral: .word 0xCAFEF00D
.Lmem_end:
 bkpt #0
 .ltorg
control:
 movs r0, #0
 cmp r0, #0
 itte eq
 moveq r1, #1
 addeq r1, r1, #2
 movne r1, #9
 it ne
 movne r2, #5
 ite mi
 movmi r3, #1
 movpl r3, #2
 cbz r0, 1f
 movs r4, #1
1: cbnz r0, 2f
 movs r5, #2
2: bl 3f
 b 4f
3: bx lr
4: adr r6, 5f
 adds r6, #1
 blx r6
 b 6f
 .align 2
5: mov r7, #0x42
 bx lr
6: movs r0, #1
 tbb [pc, r0]
7: .byte 0, (8f-7b)/2
8: mrs r8, apsr
 msr apsr_nzcvq, r0
 mrs r9, primask
 movs r0, #0xFF
 msr basepri, r0
 mrs r10, basepri
 movs r0, #0x30
 msr basepri_max, r0
 mrs r11, basepri
 cpsid i
 mrs r12, primask
 cpsie i
 dsb
 isb
 dmb
 nop
 yield
 mrs r1, control
 mrs r2, msp
.Lcontrol_end:
 bkpt #0
