/* A bitmap scene from the module's stored bitmaps, the files beside this one:
 * 1.png is the landscape, 128 x 64 dots; 2.pbm a sheet of four 16 x 16
 * sprites (sun, cloud, tree, house). The landscape is shown whole, sprites are
 * copied onto it block by block, and a cloud drifts across, the landscape's
 * own block put back behind it at each step. */
#include "Vistrel.h"

#define MODULE 0 /* the module's address */
#define LANDSCAPE 1
#define SPRITES 2
#define SPRITE 16 /* the sprites' width and height */

enum { SUN, CLOUD, TREE, HOUSE };

static void sprite(U8 which, U8 x, U8 y) {
  display_bmp_block(MODULE, SPRITES, (U8)(which * SPRITE), 0, x, y, SPRITE, SPRITE);
}

static void landscape_under(U8 x, U8 y) { display_bmp_block(MODULE, LANDSCAPE, x, y, x, y, SPRITE, SPRITE); }

int main(void) {
  SystemInit();
  Delay_Init(72);
  /* the link's port needs its clock before the pins can be configured */
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOB, ENABLE);
  I2C_Initial();
  Delay_ms(1000); /* the module boots while the link idles */

  display_bmp(MODULE, LANDSCAPE);
  sprite(SUN, 104, 2);
  sprite(HOUSE, 6, 34);
  sprite(TREE, 68, 33);
  sprite(TREE, 106, 25);

  const U8 cloud_y = 10;
  U8 x = 2;
  sprite(CLOUD, x, cloud_y);
  while (x < 74) {
    Delay_ms(150);
    landscape_under(x, cloud_y);
    x = (U8)(x + 4);
    sprite(CLOUD, x, cloud_y);
  }

  for (;;) {
  }
}
