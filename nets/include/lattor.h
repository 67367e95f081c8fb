/*
 * Lattor: template modelling library, plain C interface.
 *
 * Given a blank sample sheet and a region the template maker selected, the
 * library finds an anchor, an admission-number grid, a block of questions or
 * optional questions, a two-dimensional code or the sheet's outer frame, and
 * answers with a fragment of template JSON.
 *
 * Conventions shared by every export:
 * - Paths and texts are zero-terminated UTF-8 byte strings, borrowed for the
 *   call only.
 * - The region is x1 <= x < x2, y1 <= y < y2 in image pixels; every coordinate
 *   written back is an image coordinate.
 * - A fragment is newly allocated with the JSON allocator: the caller owns it
 *   and releases it with cJSON_free (cJSON's interface is reachable through
 *   this library's handle).
 * - An image that cannot be loaded, or a region that is empty or not inside
 *   the image, gives null (0 from get_2Dcode and get_big_rect).
 * - Nothing is kept between calls; every export may be called from several
 *   threads at once and never lets an exception out.
 * - Trace files are appended to only when LATTOR_TRACE_DIR names a folder.
 *
 * Lifecycle of a call:
 *   char* fragment = get_ZKZ_nets(path, x1, y1, x2, y2, description);
 *   if (fragment) { merge it into the template; cJSON_free(fragment); }
 */
#ifndef LATTOR_H
#define LATTOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LATTOR_API __attribute__((visibility("default")))

/* Box and tilt of a decoded two-dimensional code, filled by get_2Dcode. */
typedef struct LattorCodeRecord {
    int32_t x;     /* left of the code's top-left corner, image pixels */
    int32_t y;     /* top of the code's top-left corner */
    int32_t width; /* bottom-right minus top-left corner */
    int32_t height;
    double angle; /* direction of the code's top edge, radians */
} LattorCodeRecord;

/*
 * Anchor fragment {"sub_Infos":[{"loc_Rs":"x,y&w,h"}]}: the first dark mark of
 * the region ("" when there is none). Null when the region is narrower or
 * lower than 10 pixels. The description is only traced.
 */
LATTOR_API char* get_Location_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2, const char* description);

/*
 * Admission-grid fragment {"zkz_Info":{...}} with the grid's frame, columns
 * and bubble corners. The description's zkz_Info.zkz_P_Type and zkz_P_Style
 * are copied. Null when no column or no row of bubbles is found.
 */
LATTOR_API char* get_ZKZ_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2, const char* description);

/*
 * Question fragment {"sub_Infos":[{...}]}: the questions of the block with their
 * numbers read by OCR and their option bubbles, in ascending question number.
 * The description's last sub_Infos element gives sub_Index, sub_P_Layout
 * (1: options in a row) and sub_P_Style.
 */
LATTOR_API char* get_Sub_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2, const char* description);

/*
 * As get_Sub_nets for a single question without OCR: the first mark is the
 * number box, every further mark an option; the question is numbered 0.
 */
LATTOR_API char* Reget_Sub_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                                int32_t y2, const char* description);

/*
 * Optional-question fragment {"subj_Optionals":[{...}]}. The description's last
 * subj_Optionals element gives subj_P_Layout, subj_P_Inside (1: options drawn
 * inside the group's frame, without numbers) and subj_P_Style. Null when the
 * region is narrower or lower than 10 pixels.
 */
LATTOR_API char* get_Subj_Optionals_nets(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                                         int32_t y2, const char* description);

/*
 * Decodes the two-dimensional code in the region: its text (with the zero) is
 * copied into `text`, whose capacity the caller guarantees (the empty text
 * when nothing decodes), and its box and tilt into `record` (width and height
 * 0 when nothing decodes). Returns 1, or 0 when the image cannot be loaded,
 * the region is not inside it, or a pointer is null.
 */
LATTOR_API unsigned char get_2Dcode(const char* image_path, int32_t x1, int32_t y1, int32_t x2,
                                    int32_t y2, char* text, LattorCodeRecord* record);

/*
 * Finds the sheet's main rectangle. On entry *x1..*y2 hold the selected
 * region; on return they hold left, top, right and bottom of the rectangle
 * found, and *angle_degrees the sheet's skew. A page with a two-dimensional
 * code anywhere gives that code's upright box; otherwise the long printed
 * lines inside the region give it. Returns 1, or 0 (nothing written) when the
 * image cannot be loaded, the region is not inside it, no frame is found (no
 * code, and not lines in both directions), or a pointer is null.
 */
LATTOR_API unsigned char get_big_rect(const char* image_path, int32_t* x1, int32_t* y1, int32_t* x2,
                                      int32_t* y2, double* angle_degrees);

#ifdef __cplusplus
}
#endif

#endif /* LATTOR_H */
