// Document: the labels the strokes seed, and the seed layer's colours for
// them. The three specified classes go through the engine's own crayon
// table; a label set paints each label in its own colour.
#include <cstring>

#include "app/document.h"
#include "engine/seed_classes.h"

namespace {

// Converts between label numbers and the colours painted in the seed layer. SetLabels builds two
// tables that mirror each other, a colour per label and a label per packed colour, and the other
// methods look things up in them, or turn to the engine when the label set is the specified one. A
// new label set must come in through SetLabels, which also gives the session the label count and
// reads the seed map again from the layer.
uint32_t Packed(const unsigned char* rgb)
{
    return (static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) | rgb[2];
}

}  // namespace

void Document::SetLabels(const LabelSet& labels)
{
    m_labels = labels;
    m_crayons.clear();
    m_valueOfCrayon.clear();
    if (!m_labels.specified) {
        // Collects the colours of all labels first, so the grey chosen below also avoids labels
        // later in the list.
        std::unordered_map<uint32_t, bool> used;
        for (const Label& label : m_labels.labels)
            used[Packed(label.colour)] = true;
        for (const Label& label : m_labels.labels) {
            std::array<unsigned char, 3> crayon = {label.colour[0], label.colour[1],
                                                   label.colour[2]};
            if (Packed(crayon.data()) == 0) {
                // Black is the unpainted layer: the darkest grey no label has.
                for (unsigned char g = 1; g != 0; ++g) {
                    // If another label already has 1,1,1, the next try is 2,2,2. After 255 the
                    // counter wraps to 0, which ends the search.
                    const unsigned char grey[3] = {g, g, g};
                    if (!used.count(Packed(grey))) {
                        crayon = {g, g, g};
                        break;
                    }
                }
            }
            m_crayons.push_back(crayon);
            // The size after the push is the label's number counted from 1, so 0 stays free for
            // unpainted pixels.
            m_valueOfCrayon[Packed(crayon.data())] = static_cast<unsigned char>(m_crayons.size());
        }
    }
    SegSettings settings = seg_session_settings(m_session);
    settings.label_count = LabelCount();
    seg_session_set_settings(m_session, &settings);
    // Comes last because it reads the whole layer through MapFromLayer, which needs the finished
    // tables.
    SeedLayerChanged(wxRect(0, 0, m_width, m_height));
}

void Document::LabelCrayon(int32_t label, unsigned char rgb[3]) const
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (m_labels.specified) {
        if (label >= 1 && label <= SEG_CLASS_COUNT)
            std::memcpy(rgb, SEG_CRAYON_COLOURS[label - 1], 3);
    } else if (label >= 1 && label <= static_cast<int32_t>(m_crayons.size())) {
        std::memcpy(rgb, m_crayons[label - 1].data(), 3);
    }
}

void Document::MapFromLayer(const unsigned char* layer, size_t count, unsigned char* map) const
{
    if (m_labels.specified) {
        seg_seed_map_from_layer(layer, count, map);
        return;
    }
    for (size_t i = 0; i < count; ++i, layer += 3) {
        const uint32_t colour = Packed(layer);
        if (colour == 0) {
            map[i] = 0;
            continue;
        }
        const auto found = m_valueOfCrayon.find(colour);
        // A colour that belongs to no label counts as unpainted.
        map[i] = found == m_valueOfCrayon.end() ? 0 : found->second;
    }
}

void Document::LayerFromMap(const unsigned char* map, size_t count, unsigned char* layer) const
{
    if (m_labels.specified) {
        seg_seed_layer_from_map(map, count, layer);
        return;
    }
    for (size_t i = 0; i < count; ++i, layer += 3) {
        const unsigned char value = map[i];
        // Value 3 takes m_crayons[2]; 0 and values beyond the last label turn black.
        if (value >= 1 && value <= m_crayons.size())
            std::memcpy(layer, m_crayons[value - 1].data(), 3);
        else
            layer[0] = layer[1] = layer[2] = 0;
    }
}
