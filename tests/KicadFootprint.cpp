#include "KicadFootprint.h"

#include <QFile>

namespace {

// One list of an S-expression: its atoms and sub-lists in order.
struct Node
{
    QByteArray atom; // empty for a list
    std::vector<Node> items;

    bool isList() const { return atom.isEmpty(); }
    QByteArray head() const
    {
        return items.empty() || items.front().isList() ? QByteArray() : items.front().atom;
    }
    const Node *child(const char *name) const
    {
        for (const Node &item : items)
            if (item.isList() && item.head() == name)
                return &item;
        return nullptr;
    }
    // The number at `index` of the list (after its head at 0); `fallback` when missing.
    double number(std::size_t index, double fallback = 0) const
    {
        if (index >= items.size() || items[index].isList())
            return fallback;
        bool ok = false;
        const double value = items[index].atom.toDouble(&ok);
        return ok ? value : fallback;
    }
};

class Reader
{
public:
    explicit Reader(const QByteArray &text) : m_text(text) {}

    std::optional<Node> list()
    {
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != '(')
            return std::nullopt;
        ++m_at;
        Node node;
        for (;;) {
            skipSpace();
            if (m_at >= m_text.size())
                return std::nullopt;
            const char c = m_text[m_at];
            if (c == ')') {
                ++m_at;
                return node;
            }
            if (c == '(') {
                auto inner = list();
                if (!inner)
                    return std::nullopt;
                node.items.push_back(std::move(*inner));
            } else {
                Node atom;
                atom.atom = c == '"' ? quoted() : bare();
                if (atom.atom.isEmpty())
                    atom.atom = "\"\""; // an empty string is still an atom
                node.items.push_back(std::move(atom));
            }
        }
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && QChar::isSpace(uchar(m_text[m_at])))
            ++m_at;
    }
    QByteArray quoted()
    {
        QByteArray value;
        for (++m_at; m_at < m_text.size() && m_text[m_at] != '"'; ++m_at) {
            if (m_text[m_at] == '\\' && m_at + 1 < m_text.size())
                ++m_at;
            value += m_text[m_at];
        }
        ++m_at;
        return value;
    }
    QByteArray bare()
    {
        const qsizetype first = m_at;
        while (m_at < m_text.size() && !QChar::isSpace(uchar(m_text[m_at])) &&
               m_text[m_at] != '(' && m_text[m_at] != ')')
            ++m_at;
        return m_text.mid(first, m_at - first);
    }

    const QByteArray &m_text;
    qsizetype m_at = 0;
};

std::optional<FootprintPad> padOf(const Node &node)
{
    // (pad NUMBER TYPE SHAPE (at X Y [ANGLE]) (size W H) [(drill [oval] D [D2])] (layers ...)
    //  [(roundrect_rratio R)] ...)
    if (node.items.size() < 4 || node.items[2].isList() || node.items[3].isList())
        return std::nullopt;
    const QByteArray type = node.items[2].atom;
    const QByteArray shape = node.items[3].atom;
    if (type == "np_thru_hole")
        return std::nullopt;
    FootprintPad pad;
    pad.number =
        QString::fromUtf8(node.items[1].atom == "\"\"" ? QByteArray() : node.items[1].atom);
    if (shape == "rect")
        pad.shape = FootprintPad::Rect;
    else if (shape == "roundrect")
        pad.shape = FootprintPad::RoundRect;
    else if (shape == "oval")
        pad.shape = FootprintPad::Oval;
    else if (shape == "circle")
        pad.shape = FootprintPad::Circle;
    else
        return std::nullopt;
    const Node *at = node.child("at");
    const Node *size = node.child("size");
    if (!at || !size)
        return std::nullopt;
    pad.at = {at->number(1), at->number(2)};
    pad.angleDegrees = at->number(3);
    pad.size = {size->number(1), size->number(2)};
    if (pad.size.width() <= 0 || pad.size.height() <= 0)
        return std::nullopt;
    if (const Node *drill = node.child("drill")) {
        const bool oval = drill->items.size() > 1 && drill->items[1].atom == "oval";
        const double first = drill->number(oval ? 2 : 1);
        pad.drill = oval ? std::min(first, drill->number(3, first)) : first;
    }
    if (const Node *ratio = node.child("roundrect_rratio"))
        pad.cornerRatio = ratio->number(1);
    if (const Node *layers = node.child("layers")) {
        pad.frontCopper = false;
        for (std::size_t i = 1; i < layers->items.size(); ++i) {
            const QByteArray &layer = layers->items[i].atom;
            pad.frontCopper = pad.frontCopper || layer == "F.Cu" || layer == "*.Cu";
        }
    }
    if (!pad.frontCopper)
        return std::nullopt;
    return pad;
}

} // namespace

std::optional<Footprint> parseFootprint(const QByteArray &text)
{
    Reader reader(text);
    const std::optional<Node> root = reader.list();
    // Older files call it a module.
    if (!root || (root->head() != "footprint" && root->head() != "module") ||
        root->items.size() < 2)
        return std::nullopt;
    Footprint footprint;
    footprint.name = QString::fromUtf8(root->items[1].atom);
    for (const Node &item : root->items)
        if (item.isList() && item.head() == "pad")
            if (auto pad = padOf(item))
                footprint.pads.push_back(*pad);
    return footprint;
}

std::optional<Footprint> readFootprint(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseFootprint(file.readAll());
}
