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
 *    "mark_Level":[70.2,74.9],  clean-mark grey level of the front and the back page
 *    "blank_Level":[212,208.5], blank-bubble grey level of the front and the back
 *    "items":[[1,0.02,0.97],...],   per read item: number, the palest bubble
 *    "columns":[[1,0.01,0.99],...]} read as marked and the darkest read as
 *                               blank, 0 at the clean-mark level and 1 at the
 *                               blank level (-1 and 2 when there is none)
 * An item is doubtful when a bubble it reads as marked is 0.45 or paler, or a
 * bubble it reads as blank is 0.8 or darker, on that scale. A number read from
 * a printed code has no doubt. An item of the template the engine did not read
 * (a back group it did not find) is doubtful, with no measure (-1 and 2).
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
