/*
 * Hands the command line to runQuillmark() and returns its result.
 */
#include "app/qt/quillmark_app.h"

int main(int argc, char** argv) { return quill::runQuillmark(argc, argv); }
