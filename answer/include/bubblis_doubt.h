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
 *    "mark_Level":62.5,         the sheet's clean-mark grey level
 *    "blank_Level":211.0,       the sheet's blank-bubble grey level
 *    "items":[[1,0.02,0.97],...],   per measured item: position, the palest
 *    "columns":[[1,0.01,0.99],...]} bubble read as marked and the darkest read
 *                               as blank, 0 at the clean-mark level and 1 at the
 *                               blank level (-1 and 2 when there is none)
 * An item is doubtful when a bubble it reads as marked is 0.45 or paler, or a
 * bubble it reads as blank is 0.55 or darker, on that scale. Columns read from
 * a printed code have no doubt. An item the library could not measure (an
 * empty text in the reading) is doubtful, with no measure (-1 and 2).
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
