// MarkdownImporter: a Markdown file read as its text. Heading marks, emphasis marks,
// list and quote markers, code fences, link targets, images, footnotes, link
// definitions and HTML tags go; heading text, link text, code and table cells stay.
// Headings mark chapters; a front matter's title and author are the book's.
#ifndef NARRIX_IMPORT_MARKDOWNIMPORTER_H
#define NARRIX_IMPORT_MARKDOWNIMPORTER_H

#include <set>
#include <string>

#include "import/Importer.h"

class MarkdownImporter : public Importer {
public:
    bool Import(const char* bytes, size_t size, const ImportLimits& limits, ImportedDocument* out,
                ImportFailure* failure) const override;

    // The text of one line's inline Markdown: emphasis, code spans, links, images, HTML
    // tags and entities, escapes. `labels` are the reference labels defined in the file
    // (lower case), which make "[text]" a link.
    static std::string Inline(const std::string& line, const std::set<std::string>& labels);
};

#endif
