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

#ifdef __cplusplus
}
#endif

#endif /* CORVEX_H */
