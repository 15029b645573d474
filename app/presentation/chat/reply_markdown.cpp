#include "presentation/chat/reply_markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace tarvik::ReplyMarkdown {
namespace {

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

std::string_view typeName(cmark_node* node) {
    const char* name = cmark_node_get_type_string(node);
    return name ? std::string_view(name) : std::string_view();
}

std::string literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text ? std::string(text) : std::string();
}

std::string withoutLastLineBreak(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

MarkdownAlignment alignment(uint8_t raw) {
    switch (raw) {
        case 'l': return MarkdownAlignment::leading;
        case 'c': return MarkdownAlignment::centre;
        case 'r': return MarkdownAlignment::trailing;
        default: return MarkdownAlignment::none;
    }
}

// One walk over the parsed tree, entering and leaving nodes in order (no recursion, so a reply
// nested thousands deep costs no stack).
class Walk {
public:
    std::vector<MarkdownBlock> blocks;

    void enter(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_PARAGRAPH: begin(MarkdownBlockKind::paragraph); return;
            case CMARK_NODE_HEADING:
                begin(MarkdownBlockKind::heading);
                current_->headingLevel = cmark_node_get_heading_level(node);
                return;
            case CMARK_NODE_CODE_BLOCK: {
                MarkdownBlock block = placed(MarkdownBlockKind::codeBlock);
                block.code = withoutLastLineBreak(literal(node));
                const char* info = cmark_node_get_fence_info(node);
                if (info) block.language = std::string(info).substr(0, std::string(info).find(' '));
                blocks.push_back(std::move(block));
                return;
            }
            case CMARK_NODE_HTML_BLOCK: {
                // Shown as the text it is, never read as markup.
                MarkdownBlock block = placed(MarkdownBlockKind::paragraph);
                block.runs.push_back({.text = withoutLastLineBreak(literal(node))});
                blocks.push_back(std::move(block));
                return;
            }
            case CMARK_NODE_THEMATIC_BREAK: blocks.push_back(placed(MarkdownBlockKind::rule)); return;
            case CMARK_NODE_LIST:
                lists_.push_back({cmark_node_get_list_type(node) == CMARK_ORDERED_LIST, cmark_node_get_list_start(node), 0});
                return;
            case CMARK_NODE_ITEM: {
                ++listDepth_;
                if (lists_.empty()) return;
                List& list = lists_.back();
                pendingMarker_ = list.ordered ? std::to_string(list.start + list.index) + "." : "\u2022";
                ++list.index;
                return;
            }
            case CMARK_NODE_BLOCK_QUOTE: ++quoteDepth_; return;
            case CMARK_NODE_EMPH: ++emphasis_; return;
            case CMARK_NODE_STRONG: ++strong_; return;
            case CMARK_NODE_LINK: ++link_; return;
            case CMARK_NODE_IMAGE: ++image_; return;
            case CMARK_NODE_TEXT: add(literal(node)); return;
            case CMARK_NODE_HTML_INLINE: add(literal(node)); return;
            case CMARK_NODE_CODE: add(literal(node), true); return;
            case CMARK_NODE_SOFTBREAK: add(" "); return;
            case CMARK_NODE_LINEBREAK: add("\n"); return;
            default: break;
        }
        const std::string_view name = typeName(node);
        if (name == "strikethrough") {
            ++strikethrough_;
        } else if (name == "table") {
            begin(MarkdownBlockKind::table);
            const uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
            const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(node);
            for (uint16_t i = 0; i < columns; ++i) current_->alignments.push_back(aligns ? alignment(aligns[i]) : MarkdownAlignment::none);
        } else if (name == "table_row" || name == "table_header") {
            row_.emplace();
        } else if (name == "table_cell") {
            cell_.emplace();
        }
    }

    void leave(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_PARAGRAPH:
            case CMARK_NODE_HEADING: end(); return;
            case CMARK_NODE_LIST:
                if (!lists_.empty()) lists_.pop_back();
                return;
            case CMARK_NODE_ITEM:
                // An empty item still shows its marker.
                if (!pendingMarker_.empty()) blocks.push_back(placed(MarkdownBlockKind::paragraph));
                --listDepth_;
                return;
            case CMARK_NODE_BLOCK_QUOTE: --quoteDepth_; return;
            case CMARK_NODE_EMPH: --emphasis_; return;
            case CMARK_NODE_STRONG: --strong_; return;
            case CMARK_NODE_LINK: --link_; return;
            case CMARK_NODE_IMAGE: --image_; return;
            default: break;
        }
        const std::string_view name = typeName(node);
        if (name == "strikethrough") {
            --strikethrough_;
        } else if (name == "table_cell") {
            if (row_ && cell_) row_->push_back(std::move(*cell_));
            cell_.reset();
        } else if (name == "table_row" || name == "table_header") {
            if (current_ && row_) {
                row_->resize(current_->alignments.size());
                if (current_->header.empty() && (name == "table_header" || cmark_gfm_extensions_get_table_row_is_header(node))) {
                    current_->header = std::move(*row_);
                } else {
                    current_->rows.push_back(std::move(*row_));
                }
            }
            row_.reset();
        } else if (name == "table") {
            end();
        }
    }

private:
    struct List {
        bool ordered = false;
        int start = 1;
        int index = 0;
    };

    MarkdownBlock placed(MarkdownBlockKind kind) {
        MarkdownBlock block;
        block.kind = kind;
        block.listDepth = listDepth_;
        block.quoteDepth = quoteDepth_;
        block.marker = std::move(pendingMarker_);
        pendingMarker_.clear();
        return block;
    }

    void begin(MarkdownBlockKind kind) { current_ = placed(kind); }

    void end() {
        if (current_) blocks.push_back(std::move(*current_));
        current_.reset();
    }

    void add(std::string text, bool code = false) {
        if (image_ > 0 || text.empty()) return;
        MarkdownRuns* target = cell_ ? &*cell_ : current_ ? &current_->runs : nullptr;
        if (!target) return;
        MarkdownRun run{.text = std::move(text),
                        .emphasis = emphasis_ > 0,
                        .strong = strong_ > 0,
                        .strikethrough = strikethrough_ > 0,
                        .code = code,
                        .link = link_ > 0};
        if (!target->empty()) {
            MarkdownRun& last = target->back();
            MarkdownRun probe = run;
            probe.text = last.text;
            if (probe == last) {
                last.text += run.text;
                return;
            }
        }
        target->push_back(std::move(run));
    }

    std::optional<MarkdownBlock> current_;
    std::optional<std::vector<MarkdownRuns>> row_;
    std::optional<MarkdownRuns> cell_;
    std::vector<List> lists_;
    std::string pendingMarker_;
    int listDepth_ = 0;
    int quoteDepth_ = 0;
    int emphasis_ = 0;
    int strong_ = 0;
    int strikethrough_ = 0;
    int link_ = 0;
    int image_ = 0;
};

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "<br/>"; break;
            default: out += c;
        }
    }
}

}  // namespace

std::vector<MarkdownBlock> blocks(std::string_view text) {
    cmark_gfm_core_extensions_ensure_registered();
    // Validated UTF-8; raw HTML is parsed as such only to be shown as text.
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_VALIDATE_UTF8));
    for (const char* name : {"table", "strikethrough", "autolink"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        }
    }
    cmark_parser_feed(parser.get(), text.data(), text.size());
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document) return {};

    Walk walk;
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document.get()));
    for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (event == CMARK_EVENT_ENTER) {
            walk.enter(node);
        } else if (event == CMARK_EVENT_EXIT) {
            walk.leave(node);
        }
    }
    return std::move(walk.blocks);
}

std::string richText(const MarkdownRuns& runs, double fontSize, std::string_view codeBackground) {
    char codeSize[32];
    std::snprintf(codeSize, sizeof codeSize, "%.1f", fontSize * 0.9);
    std::string out;
    for (const MarkdownRun& run : runs) {
        if (run.strong) out += "<b>";
        if (run.emphasis) out += "<i>";
        if (run.strikethrough) out += "<s>";
        if (run.code) {
            out += "<span style=\"font-family:monospace; font-size:";
            out += codeSize;
            out += "px; background-color:";
            appendEscaped(out, codeBackground);
            out += ";\">";
        }
        appendEscaped(out, run.text);
        if (run.code) out += "</span>";
        if (run.strikethrough) out += "</s>";
        if (run.emphasis) out += "</i>";
        if (run.strong) out += "</b>";
    }
    return out;
}

std::optional<std::string> plainText(const MarkdownRuns& runs) {
    std::string out;
    for (const MarkdownRun& run : runs) {
        if (run.strong || run.emphasis || run.strikethrough || run.code) return std::nullopt;
        out += run.text;
    }
    if (!out.empty() && (out.front() == ' ' || out.back() == ' ')) return std::nullopt;
    if (out.find_first_of("\t\n\r\f\v") != std::string::npos || out.find("  ") != std::string::npos) return std::nullopt;
    return out;
}

}  // namespace tarvik::ReplyMarkdown
