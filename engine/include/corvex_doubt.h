/*
 * Corvex doubt: the engine's reading together with the doubt of each item and
 * admission column, plain C interface, in its own library libcorvex_doubt.so
 * (the engine's code with this one export; libcorvex.so keeps its table).
 *
 * Like every Corvex export it is safe to call from several threads at once,
 * keeps nothing between calls and never lets an exception out. Both texts it
 * returns are allocated by cJSON; the caller releases each with cJSON_free
 * (reachable through either library's handle).
 *
 *   char* doubt = NULL;
 *   char* reading = RecognizePaper_JsonDoubt(front, back, template_text, &doubt);
 *   if (reading) { use both; cJSON_free(doubt); cJSON_free(reading); }
 *
 * The doubt document (zero-terminated UTF-8 JSON, no white space):
 *   {"doubt_Items":[3,17],      question numbers (sub_Item_Num) to look at
 *    "doubt_Columns":[2],       admission grid columns to look at, from 1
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
 * A number read from a printed code has no doubt. An item of the template the
 * engine did not read (a back group it did not find) is doubtful, with no
 * measure.
 */
#ifndef CORVEX_DOUBT_H
#define CORVEX_DOUBT_H

#ifdef __cplusplus
extern "C" {
#endif

#define CORVEX_DOUBT_API __attribute__((visibility("default")))

/*
 * Reads the sheet as RecognizePaper_Json does (same arguments, same reading,
 * same rewriting of deskewed image files) and sets *doubt to the doubt
 * document. Returns the reading; null, with *doubt null, where
 * RecognizePaper_Json returns null, when `doubt` is null (then nothing is
 * read) or when the doubt document cannot be made.
 */
CORVEX_DOUBT_API char* RecognizePaper_JsonDoubt(const char* front_path, const char* back_path,
                                                const char* template_text, char** doubt);

#ifdef __cplusplus
}
#endif

#endif /* CORVEX_DOUBT_H */
