/* System clock set-up of the STM32F103C8. */
#ifndef SYSTEM_STM32F10X_H
#define SYSTEM_STM32F10X_H

#ifdef __cplusplus
extern "C" {
#endif

/* Brings the clock tree to 72 MHz from the crystal and points the vector table
 * at flash. Called from Reset_Handler and again by the application. */
void SystemInit(void);

#ifdef __cplusplus
}
#endif

#endif
