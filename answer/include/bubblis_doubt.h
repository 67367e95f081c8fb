/*
 * Bubblis doubt: the answer library's reading together with the doubt of each
 * item and admission column, plain C interface.
 *
 * Like every Bubblis export it is safe to call from several threads at once,
 * keeps nothing between calls and never lets an exception out; failure is a 0
 * result. It returns no memory of its own: both results go into buffers the
 * caller owns and frees.
 *
 *   copy the template text into `document` (strlen(template) + 1 bytes or more);
 *   char doubt[65536];
 *   if (BubblisDoubleJsonDoubt(front, back, document, doubt, sizeof doubt) == 1) {
 *       document holds the reading, byte for byte what BubblisDoubleJson writes;
 *       doubt holds the doubt document
 *   } else { both buffers are untouched }
 *
 * The doubt document (zero-terminated UTF-8 JSON, no white space):
 *   {"doubt_Items":[3,17],      items to look at, 1-based in template order
 *                               (every sub_Items element of every sub_Infos
 *                               group of every s_Infos side)
 *    "doubt_Columns":[2],       admission grid columns to look at, 1-based
 *    "mark_Level":[70.2,74.9],  mean grey of the student's full marks, front and back
 *    "blank_Level":[232,230.5], mean grey of the options left blank, front and back
 *    "items":[[1,0.02,0.97],...],   per item: its key, the palest option read
 *    "columns":[[1,0.01,0.99],...], as marked and the darkest read as blank, 0
 *                               at the student's full marks and 1 at the same
 *                               option blank (-1 and 2 when there is none)
 *    "marks":[{"item":3,"side":0,"option":1,"box":[x,y,w,h],"level":0.42,"read":1},...],
 *                               every option of every doubtful item ("column"
 *                               and the digit row for an admission column):
 *                               its box in pixels of the image file as the
 *                               reading leaves it (where it was measured, on
 *                               a tilted page too), its darkness from 0 (the
 *                               same option blank) to 1 (the student's full
 *                               marks), and 1 when the reading marks it
 *    "item_Boxes":[[3,0,x,y,w,h],...]}  per item read: key, side (0 front),
 *                               the bounds of its options on the image file
 * Each option is measured against the same printed option blank on the same
 * sheet. An item is doubtful when a mark it reads could be erased graphite
 * (its covered pixels keep more than about three quarters of the light, or it
 * covers under a tenth of the box, or a fifth and shallow), when a mark it
 * reads is under 0.45 of a darker mark read beside it, or when an option it
 * reads as blank is covered like a deliberate mark. A light but even mark,
 * alone in its item, is not doubtful.
 * Columns read from a printed code have no doubt. An item the library could
 * not measure (an empty text in the reading) is doubtful, with no measure.
 */
#ifndef BUBBLIS_DOUBT_H
#define BUBBLIS_DOUBT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BUBBLIS_DOUBT_API __attribute__((visibility("default")))

/*
 * Reads one sheet as BubblisDoubleJson does (same arguments, same reading
 * written over `document`) and writes the doubt document into `doubt`, which
 * holds `capacity` bytes. Returns 1 when both were written, 0 when neither was:
 * the cases where BubblisDoubleJson returns 0, a null `doubt`, or a doubt
 * document that does not fit in `capacity` bytes with its zero.
 */
BUBBLIS_DOUBT_API int32_t BubblisDoubleJsonDoubt(const char* front_path, const char* back_path,
                                                 char* document, char* doubt, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* BUBBLIS_DOUBT_H */
