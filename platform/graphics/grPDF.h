#pragma once

struct grContext;

// PDF documents of the graphics layer: opened from a file, pages counted,
// measured and drawn into a context at their natural size (a point a pixel
// in a bitmap context). A document may be shared by several threads.
struct grPDFDocument;
typedef grPDFDocument* grPDFDocumentRef;

// Null when the file cannot be read as a PDF (or is locked by a password).
grPDFDocumentRef grPDFDocumentCreateWithPath(const char* path);
grPDFDocumentRef grPDFDocumentRetain(grPDFDocumentRef document);
void grPDFDocumentRelease(grPDFDocumentRef document); // null is ignored

int grPDFDocumentGetNumberOfPages(grPDFDocumentRef document);
// The page's size in points (pageNumber counts from 1); false for a page
// that does not exist.
bool grPDFDocumentGetPageSize(grPDFDocumentRef document, int pageNumber, float* width, float* height);

// Draws what the page holds (no paper) with its top-left corner at (x, y) of
// the context, blended over what is there; false for a page that does not
// exist.
bool grContextDrawPDFPage(grContext* context, grPDFDocumentRef document, int pageNumber, float x, float y);
// Sets every pixel of the rectangle (in user units) to transparent.
void grContextClearRect(grContext* context, float x, float y, float width, float height);
