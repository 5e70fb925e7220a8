/* Test image of small loops whose cycle counts follow from the Cortex-M3
 * instruction timings: the board brought up, then an idle loop from which
 * the host calls each loop. Every loop runs its body r0 times; r1 and r2 are
 * its operands. Each starts on a 64-bit flash line, and a body that fits a
 * line lies within one, so its wait states come from its branch back alone. */

int main(void);

__asm__(
    ".syntax unified\n"
    ".thumb\n"
    ".section .text.cycle_loops,\"ax\",%progbits\n"

    /* subs, and bne back */
    ".balign 8\n"
    ".global loop_alu\n"
    ".thumb_func\n"
    "loop_alu:\n"
    "1: subs r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"

    /* a load, then one that pipelines with it */
    ".balign 8\n"
    ".global loop_pipelined_loads\n"
    ".thumb_func\n"
    "loop_pipelined_loads:\n"
    "1: ldr r2, [sp]\n"
    "   ldr r3, [sp, #4]\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"

    /* a load, then one whose address it loaded */
    ".balign 8\n"
    ".global loop_dependent_loads\n"
    ".thumb_func\n"
    "loop_dependent_loads:\n"
    "   sub sp, #8\n"
    "   mov r1, sp\n"
    "   str r1, [sp]\n"
    "   b 1f\n"
    ".balign 8\n"
    "1: ldr r2, [r1]\n"
    "   ldr r3, [r2]\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   add sp, #8\n"
    "   bx lr\n"

    /* a load of the word the store below writes */
    ".balign 8\n"
    ".global loop_load\n"
    ".thumb_func\n"
    "loop_load:\n"
    "   sub sp, #8\n"
    "1: ldr r2, [sp]\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   add sp, #8\n"
    "   bx lr\n"

    /* a store */
    ".balign 8\n"
    ".global loop_store\n"
    ".thumb_func\n"
    "loop_store:\n"
    "   sub sp, #8\n"
    "1: str r2, [sp]\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   add sp, #8\n"
    "   bx lr\n"

    /* four registers pushed and popped */
    ".balign 8\n"
    ".global loop_multiple\n"
    ".thumb_func\n"
    "loop_multiple:\n"
    "1: push {r4, r5, r6, r7}\n"
    "   pop {r4, r5, r6, r7}\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"

    /* a multiply-accumulate and a multiply; bne is on the next line */
    ".balign 8\n"
    ".global loop_multiply\n"
    ".thumb_func\n"
    "loop_multiply:\n"
    "1: mla r3, r1, r2, r3\n"
    "   muls r3, r1\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"

    /* r1 / r2 */
    ".balign 8\n"
    ".global loop_divide\n"
    ".thumb_func\n"
    "loop_divide:\n"
    "1: udiv r3, r1, r2\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"

    /* r1 * r2 into 64 bits */
    ".balign 8\n"
    ".global loop_long_multiply\n"
    ".thumb_func\n"
    "loop_long_multiply:\n"
    "   push {r4}\n"
    "   b 1f\n"
    ".balign 8\n"
    "1: umull r3, r4, r1, r2\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   pop {r4}\n"
    "   bx lr\n"

    /* a literal loaded from flash */
    ".balign 8\n"
    ".global loop_literal\n"
    ".thumb_func\n"
    "loop_literal:\n"
    "1: ldr r2, =0x12345678\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"
    ".ltorg\n"

    /* IT folded onto the 16-bit subs before it */
    ".balign 8\n"
    ".global loop_if_then\n"
    ".thumb_func\n"
    "loop_if_then:\n"
    "1: subs r0, #1\n"
    "   it ne\n"
    "   addne r2, r2, #1\n"
    "   bne 1b\n"
    "   bx lr\n"

    /* an IT block whose condition fails: the skipped instruction still takes
     * its cycle, and what follows it is no branch target */
    ".balign 8\n"
    ".global loop_if_then_skipped\n"
    ".thumb_func\n"
    "loop_if_then_skipped:\n"
    "1: subs r0, #1\n"
    "   cmp r1, r1\n"
    "   it ne\n"
    "   addne r2, r2, #1\n"
    "   cmp r0, #0\n"
    "   bne 1b\n"
    "   bx lr\n"

    /* a branch back to a 32-bit instruction that straddles two words */
    ".balign 8\n"
    ".global loop_unaligned_target\n"
    ".thumb_func\n"
    "loop_unaligned_target:\n"
    "   nop\n"
    "1: subs.w r0, r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"

    /* blx to a leaf that returns with bx lr */
    ".balign 8\n"
    ".global loop_register_calls\n"
    ".thumb_func\n"
    "loop_register_calls:\n"
    "   push {r4, lr}\n"
    "   ldr r4, =register_leaf\n"
    "   b 1f\n"
    ".balign 8\n"
    "1: blx r4\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   pop {r4, pc}\n"
    ".ltorg\n"
    ".balign 8\n"
    ".thumb_func\n"
    "register_leaf:\n"
    "   bx lr\n"

    /* bl to a leaf that returns with pop {pc} */
    ".balign 8\n"
    ".global loop_pop_returns\n"
    ".thumb_func\n"
    "loop_pop_returns:\n"
    "   push {r4, lr}\n"
    "   b 1f\n"
    ".balign 8\n"
    "1: bl pop_leaf\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   pop {r4, pc}\n"
    ".balign 8\n"
    ".thumb_func\n"
    "pop_leaf:\n"
    "   push {lr}\n"
    "   pop {pc}\n"

    /* eight 32-bit adds, two to a line: four lines and the branch's */
    ".balign 8\n"
    ".global loop_wide_run\n"
    ".thumb_func\n"
    "loop_wide_run:\n"
    "1: add.w r2, r2, #1\n"
    "   add.w r2, r2, #1\n"
    "   add.w r2, r2, #1\n"
    "   add.w r2, r2, #1\n"
    "   add.w r2, r2, #1\n"
    "   add.w r2, r2, #1\n"
    "   add.w r2, r2, #1\n"
    "   add.w r2, r2, #1\n"
    "   subs r0, #1\n"
    "   bne 1b\n"
    "   bx lr\n"

    ".text\n");

int main(void) {
  for (;;) {
  }
}
