/*
 * Corvex: sheet recognition engine, plain C interface.
 *
 * Every export is safe to call from several threads at once and never lets an
 * exception out; failure is a null pointer or a 0 result. Paths and texts are
 * zero-terminated UTF-8 byte strings.
 *
 * Lifecycle of a recognition call:
 *   char* reading = RecognizePaper_Json(front, back, template_text);
 *   if (reading) { copy it; cJSON_free(reading); }
 * The engine keeps nothing between calls.
 */
#ifndef CORVEX_H
#define CORVEX_H

#ifdef __cplusplus
extern "C" {
#endif

#define CORVEX_API __attribute__((visibility("default")))

/*
 * Reads the sheet barcode of one image: the data of the first decoded symbol
 * longer than 11 bytes is copied into out_text (at most 50 bytes and the zero,
 * so a 51-byte buffer always suffices). A code lying upside down (its top edge
 * between 170 and 190 degrees) makes the engine turn the image and write it back
 * over image_path. Returns 1 when a symbol was found; otherwise 0 with out_text
 * and the file untouched.
 */
CORVEX_API unsigned char DetectBarcode(const char* image_path, char* out_text);

/*
 * As DetectBarcode, reading the front image; when the decoder reports the code
 * upside down, both images are turned by 180 degrees about the front centre and
 * written back over their files. Returns 0, touching nothing, when either image
 * cannot be read.
 */
CORVEX_API unsigned char DetectBarcode_R(const char* front_path, const char* back_path,
                                         char* out_text);

/*
 * Recognises one answer sheet from its front and back image files against a
 * template document and returns the reading document, allocated with the
 * engine's JSON allocator (release it with cJSON_free). A front page whose
 * code is skewed by 0.3 up to 3 degrees is deskewed, and both image files are
 * replaced by the deskewed images. Returns null when the sheet is skewed by 3
 * degrees or more (files untouched), when an image cannot be decoded, or when
 * the template lacks a required key.
 */
CORVEX_API char* RecognizePaper_Json(const char* front_path, const char* back_path,
                                     const char* template_text);

/*
 * Reads one page without a template document. code_box points to four
 * integers: left, top, right, bottom of the page code's template box.
 * digit_points holds digit_groups groups of exactly ten points "x,y" (the
 * top-left corners of the bubbles of digits 0 to 9) joined by ';', groups
 * joined by '|'; option_points holds option_groups groups of one to ten points
 * in the same form. Bubble sizes are digit_width x digit_height and
 * option_width x option_height. The first, second and thirteenth arguments
 * are not used.
 *
 * On return page_code holds the page code's data (empty without a code);
 * digit_text one character per digit group that kept a mark ('*' for an
 * unreadable group); option_text one '1' or '0' per option, groups joined by
 * '|'; digit_positions and option_positions the bubbles' corners "x,y" joined
 * by ';' and '|'. The buffers carry no size: every text is copied whole with
 * its zero, and the caller provides room for it.
 *
 * *orientation 180 on entry makes the engine turn image_path upside down and
 * write it back before reading; a page code found upside down sets it to 180
 * and turns the file. Returns 1 when a page code was read, else 0. A point text
 * that does not parse or an image that cannot be read returns 0 with the
 * buffers, the file and *orientation untouched.
 */
CORVEX_API unsigned char RecognizePage1(int unused1, int unused2, const int* code_box,
                                        int digit_groups, int digit_width, int digit_height,
                                        const char* digit_points, int option_groups,
                                        int option_width, int option_height,
                                        const char* option_points, char* page_code, int unused13,
                                        const char* image_path, char* digit_text,
                                        char* digit_positions, char* option_text,
                                        char* option_positions, int* orientation);

#ifdef __cplusplus
}
#endif

#endif /* CORVEX_H */
