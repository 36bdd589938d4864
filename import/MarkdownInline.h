// MarkdownInline: the text of one line's inline Markdown, for MarkdownImporter: emphasis,
// code spans, links, images, HTML tags and entities, escapes. `labels` are the reference
// labels defined in the file (lower case), which make "[text]" a link.
#ifndef NARRIX_IMPORT_MARKDOWNINLINE_H
#define NARRIX_IMPORT_MARKDOWNINLINE_H

#include <set>
#include <string>

class MarkdownInline {
public:
    static std::string Text(const std::string& line, const std::set<std::string>& labels);
    // The end of a bracketed part of `s` that starts at `open` (the matching close), or
    // npos.
    static size_t MatchingClose(const std::string& s, size_t open, char openChar, char closeChar);
};

#endif
