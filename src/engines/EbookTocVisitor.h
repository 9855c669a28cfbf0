// How an ebook document reports its table of contents, entry by entry.
#pragma once

class EbookTocVisitor {
  public:
    virtual ~EbookTocVisitor() = default;
    // name and url: UTF-8; level: nesting depth from 0
    virtual void Visit(const char* name, const char* url, int level) = 0;
};
