// Labels for a single image (Labels > Load labels..., Use the three
// classes), the Labels menu's number keys typed as a user types them, the
// seed layer saved under a label set and loaded back, and File > Export's
// tolerance and COCO encoding.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/uiaction.h>

#include "app/ids.h"
#include "app/result_view.h"
#include "app/window_export.h"
#include "io/export_coco.h"
#include "io/export_yolo.h"
#include "io/label_mask.h"
#include "io/seed_map_file.h"
#include "canvas_events.h"

namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;

// Three flat bands whose borders slant, so that outlines have staircases
// for the polygon tolerance to simplify.
wxColour SlantedBands(int x, int y)
{
    const int noise = (x + y) % 2;
    if (x < 16 + y / 3)
        return wxColour(40 + noise, 60, 90);
    if (x < 36 + y / 4)
        return wxColour(90, 170 + noise, 70);
    return wxColour(210, 190, 30 + noise);
}

const char* const kPets = "# pets\nground 0 0 0\ncat 255 0 0\ndog 0 128 255\nbird 0 200 0\n";

}  // namespace

class LabelsTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        if (HasFatalFailure())
            return;
        LoadTestImage(kWidth, kHeight, SlantedBands);
    }

    // Labels > Load labels... with a file holding `text`; the messages it gave.
    size_t LoadLabels(const std::string& text, const wxString& name = "labels.txt")
    {
        WriteBytes(m_dir.Path(name), text);
        const size_t before = Dialogs().messages.size();
        Dialogs().fileAnswers.push_back(m_dir.Path(name));
        SendCommand(ID_LOAD_LABELS);
        return Dialogs().messages.size() - before;
    }

    // Ground with the right button, the label chosen now (cat at start) on
    // the middle band, then `third` on the right band; the release segments.
    void PaintThreeLabels(int third)
    {
        SpendFirstPress();
        Drag(kRight, {{4, 5}, {8, 34}});
        Drag(kLeft, {{28, 5}, {30, 34}});
        const int kept = m_canvas->PaintLabel();
        m_canvas->SetPaintLabel(third);
        Drag(kLeft, {{52, 5}, {56, 34}});
        m_canvas->SetPaintLabel(kept);
        ASSERT_TRUE(m_canvas->ResultShown());
    }

    std::vector<unsigned char> Seeds() const
    {
        return BufferBytes(m_canvas->SeedLayer(), kWidth, kHeight);
    }
    std::vector<uint8_t> Mask() const
    {
        std::vector<uint8_t> mask(kWidth * kHeight);
        io_label_mask_from_result(m_canvas->Result(), kWidth * kHeight,
                                  m_canvas->Document().LabelCount(), mask.data());
        return mask;
    }
    wxString ItemLabel(int id) const
    {
        wxMenuItem* item = m_frame->GetMenuBar()->FindItem(id);
        return item ? item->GetItemLabel() : wxString("(none)");
    }

    // Types `key` on the real (virtual) keyboard, the pointer over the
    // canvas (the display gives the keyboard to the window under it) and
    // `focus` holding the keyboard inside the frame; the pointer then leaves.
    void Type(int key, wxWindow* focus)
    {
        wxUIActionSimulator sim;
        const wxPoint inside = m_canvas->ClientToScreen(wxPoint(30, 20));
        sim.MouseMove(inside);
        ASSERT_TRUE(WaitFor([&] { return wxGetMousePosition() == inside; }));
        focus->SetFocus();
        ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == focus; }));
        sim.Char(key);
        WaitFor([] { return false; }, 200);  // the key's events arrive
        sim.MouseMove(0, 0);
        ASSERT_TRUE(WaitFor([] { return wxGetMousePosition() == wxPoint(0, 0); }));
    }
};

// Load labels gives a single image a label set: the legend, the views, the
// Labels menu and the mouse follow it, and the three classes come back.
TEST_F(LabelsTest, LoadedLabelsRuleASingleImageUntilTheThreeClassesReturn)
{
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_THREE_CLASSES));
    EXPECT_EQ(m_frame->GetMenuBar()->FindItem(ID_LABEL_FIRST), nullptr);
    ASSERT_EQ(LoadLabels(kPets), 0u);
    ASSERT_EQ(m_canvas->Document().LabelCount(), 4);
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_THREE_CLASSES));
    EXPECT_EQ(ItemLabel(ID_LABEL_FIRST + 1), "&2 cat\t2");
    EXPECT_EQ(ItemLabel(ID_LABEL_FIRST + 3), "&4 bird\t4");
    EXPECT_EQ(m_frame->GetMenuBar()->FindItem(ID_LABEL_FIRST + 4), nullptr);
    // The views give their digits to the labels.
    EXPECT_EQ(ItemLabel(ID_VIEW_CLASSES), "&Classes");
    const std::vector<LegendEntry> legend = ResultLegendEntries(ResultView::Classes);
    ASSERT_EQ(legend.size(), 5u);  // and "no label"
    EXPECT_EQ(legend[0].name, "ground");
    EXPECT_EQ(legend[2].name, "dog");

    PaintThreeLabels(3);
    const auto seedAt = [&](int x, int y) { return m_canvas->SeedMap()[y * kWidth + x]; };
    EXPECT_EQ(seedAt(6, 20), 1);
    EXPECT_EQ(seedAt(29, 20), 2);
    EXPECT_EQ(seedAt(54, 20), 3);
    EXPECT_EQ(SeedAt(29, 20), kRed);
    const std::vector<uint8_t> mask = Mask();
    EXPECT_EQ(mask[20 * kWidth + 2], 0);   // ground
    EXPECT_EQ(mask[20 * kWidth + 30], 1);  // cat
    EXPECT_EQ(mask[20 * kWidth + 58], 2);  // dog

    // A later image keeps the labels.
    LoadTestImage(kWidth, kHeight, SlantedBands, "second.png");
    EXPECT_EQ(m_canvas->Document().LabelCount(), 4);

    SendCommand(ID_THREE_CLASSES);
    EXPECT_EQ(m_canvas->Document().LabelCount(), 0);
    EXPECT_TRUE(m_frame->ImageLabels().specified);
    EXPECT_EQ(ItemLabel(ID_VIEW_CLASSES), "&Classes\t1");
    EXPECT_EQ(m_frame->GetMenuBar()->FindItem(ID_LABEL_FIRST), nullptr);
    EXPECT_EQ(ResultLegendEntries(ResultView::Classes)[1].name, "Foreground");
    EXPECT_TRUE(Dialogs().messages.empty());
}

// A label file with an error is refused whole, the message naming the file
// and the line; the labels in force stay.
TEST_F(LabelsTest, ALabelFileWithAnErrorIsRefusedNamingTheLine)
{
    const struct {
        const char* text;
        const char* line;
        const char* what;
    } cases[] = {
        {"ground 0 0 0\ncat 255 0 0\n\ncat 0 0 255\n", "line 4", "duplicate name"},
        {"ground 0 0 0\ncat red\n", "line 2", "unknown colour"},
        {"# one label\nground 0 0 0\n", "", "label"},
    };
    ASSERT_EQ(LoadLabels(kPets), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(LoadLabels(c.text, "bad.txt"), 1u);
        const wxString text = Dialogs().messages.back().text;
        EXPECT_NE(text.find("bad.txt"), wxString::npos) << text;
        EXPECT_NE(text.find(c.line), wxString::npos) << text;
        EXPECT_NE(text.find(c.what), wxString::npos) << text;
        EXPECT_EQ(m_canvas->Document().LabelCount(), 4);
        EXPECT_EQ(m_frame->ImageLabels().labels[3].name, "bird");
    }
    std::string many;
    for (int k = 0; k < 255; ++k)
        many += "l" + std::to_string(k) + " " + std::to_string(k) + " 1 2\n";
    ASSERT_EQ(LoadLabels(many, "many.txt"), 1u);
    EXPECT_NE(Dialogs().messages.back().text.find("line 255: more than 254 labels"),
              wxString::npos)
        << Dialogs().messages.back().text;
    EXPECT_EQ(m_canvas->Document().LabelCount(), 4);
}

// Regression: under a label set Save seed layer wrote the layer's colours,
// which Load seed map then refused as a colour image. What is saved now
// loads back, in every lossless format offered, to the same strokes and
// result, and the tool's reader takes it under the same labels.
TEST_F(LabelsTest, ASeedLayerSavedUnderLabelsLoadsBack)
{
    ASSERT_EQ(LoadLabels(kPets), 0u);
    PaintThreeLabels(4);
    const std::vector<unsigned char> seeds = Seeds();
    const std::vector<uint8_t> mask = Mask();
    for (const char* ext : {"png", "bmp", "tif", "pnm"}) {
        SCOPED_TRACE(ext);
        const wxString path = m_dir.Path(wxString("saved.") + ext);
        Dialogs().fileAnswers.push_back(path);
        SendCommand(ID_SAVE_SEEDS);
        ASSERT_TRUE(wxFileExists(path));
        EXPECT_FALSE(m_canvas->HasUnsavedStrokes());

        std::vector<uint8_t> values;
        const SeedMapResult read = io_read_seed_map(std::string(path.fn_str()), kWidth, kHeight,
                                                    1 << 20, &values, nullptr, 4);
        ASSERT_EQ(read.error, SeedMapError::None) << read.reason;
        EXPECT_EQ(values[20 * kWidth + 6], 1);
        EXPECT_EQ(values[20 * kWidth + 54], 4);
        EXPECT_EQ(values[0], 0);

        SendCommand(ID_CLEAR_STROKES);
        ASSERT_NE(Seeds(), seeds);
        Dialogs().fileAnswers.push_back(path);
        const std::string printed = Printed([&] { SendCommand(ID_LOAD_SEEDS); });
        EXPECT_EQ(printed.find("seeds map uncorrect"), std::string::npos) << printed;
        EXPECT_EQ(Seeds(), seeds);
        ASSERT_TRUE(m_canvas->ResultShown());
        EXPECT_EQ(Mask(), mask);
    }
    EXPECT_TRUE(Dialogs().messages.empty());

    // The three classes still save their crayon colours, as always.
    SendCommand(ID_THREE_CLASSES);
    SpendFirstPress();
    Drag(kRight, {{4, 5}, {8, 34}});
    Dialogs().fileAnswers.push_back(m_dir.Path("classes.png"));
    SendCommand(ID_SAVE_SEEDS);
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(m_dir.Path("classes.png")));
    EXPECT_EQ(PixelOf(saved, 6, 20), SeedAt(6, 20));
    EXPECT_NE(SeedAt(6, 20), kBlack);
}

// Digits typed on the keyboard pick labels wherever the keyboard is (they
// are the Labels menu's keys); without labels they still choose the views.
TEST_F(LabelsTest, TypedDigitsPickLabelsAndWithoutLabelsTheViews)
{
    SpendFirstPress();
    Drag(kRight, {{4, 5}, {8, 34}});
    Drag(kLeft, {{28, 5}, {30, 34}});
    ASSERT_TRUE(m_canvas->ResultShown());
    Type('2', m_canvas);
    EXPECT_TRUE(WaitFor([&] { return m_canvas->View() == ResultView::Overlay; }));
    Type('1', m_canvas);
    EXPECT_TRUE(WaitFor([&] { return m_canvas->View() == ResultView::Classes; }));

    ASSERT_EQ(LoadLabels(kPets), 0u);
    ASSERT_EQ(m_canvas->PaintLabel(), 2);
    Type('3', m_canvas);
    EXPECT_TRUE(WaitFor([&] { return m_canvas->PaintLabel() == 3; }));
    Type('4', m_frame->LambdaSlider());
    EXPECT_TRUE(WaitFor([&] { return m_canvas->PaintLabel() == 4; }));
    // The menu, opened, marks the label.
    ASSERT_TRUE(MenuItemEnabled(m_frame, ID_LABEL_FIRST + 3));
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(ID_LABEL_FIRST + 3));
    EXPECT_FALSE(m_frame->GetMenuBar()->IsChecked(ID_LABEL_FIRST + 1));
    Type('9', m_canvas);  // no ninth label: nothing changes
    EXPECT_EQ(m_canvas->PaintLabel(), 4);
    EXPECT_EQ(m_canvas->View(), ResultView::Classes);

    // The left button paints the label typed.
    Drag(kLeft, {{52, 5}, {56, 34}});
    EXPECT_EQ(m_canvas->SeedMap()[20 * kWidth + 54], 4);
}

// File > Export's tolerance and COCO encoding: a bad tolerance is refused
// and changes nothing; the ones set are what the files are written with,
// for the rest of the session.
TEST_F(LabelsTest, ExportsUseTheToleranceAndCocoEncodingSet)
{
    ASSERT_EQ(LoadLabels(kPets), 0u);
    PaintThreeLabels(3);
    const std::vector<uint8_t> mask = Mask();
    const LabelSet labels = m_canvas->Document().Labels();
    // The picture's outlines are simplified differently within 1 and 3 pixels.
    ASSERT_NE(io_yolo_text(mask.data(), kWidth, kHeight, 1.0),
              io_yolo_text(mask.data(), kWidth, kHeight, 3.0));

    for (const char* bad : {"abc", "-1", "101", "2,5", "1e400"}) {
        SCOPED_TRACE(bad);
        Dialogs().textAnswers.push_back(bad);
        SendCommand(ID_EXPORT_TOLERANCE);
        ASSERT_FALSE(Dialogs().messages.empty());
        EXPECT_NE(Dialogs().messages.back().text.find("stays 1 px"), wxString::npos)
            << Dialogs().messages.back().text;
        EXPECT_EQ(m_frame->ExportChoices().tolerance, 1.0);
    }
    SendCommand(ID_EXPORT_TOLERANCE);  // cancelled
    EXPECT_EQ(m_frame->ExportChoices().tolerance, 1.0);
    Dialogs().textAnswers.push_back(" 3 ");
    const size_t messages = Dialogs().messages.size();
    SendCommand(ID_EXPORT_TOLERANCE);
    EXPECT_EQ(Dialogs().messages.size(), messages);
    EXPECT_EQ(m_frame->ExportChoices().tolerance, 3.0);
    EXPECT_EQ(ItemLabel(ID_EXPORT_TOLERANCE), "Polygon &tolerance (3 px)...");

    const wxString out = m_dir.Path("out");
    Dialogs().fileAnswers.push_back(out);
    SendCommand(ID_EXPORT_YOLO);
    EXPECT_EQ(FileText(out + "/yolo/image.txt"), io_yolo_text(mask.data(), kWidth, kHeight, 3.0));

    // COCO: polygons at start, RLE once chosen; the tolerance holds for both.
    for (const bool rle : {false, true}) {
        SCOPED_TRACE(rle);
        if (rle)
            SendCommand(ID_EXPORT_COCO_RLE);
        EXPECT_EQ(m_frame->ExportChoices().cocoRle, rle);
        EXPECT_EQ(MenuItemEnabled(m_frame, ID_EXPORT_COCO_RLE) &&
                      m_frame->GetMenuBar()->IsChecked(ID_EXPORT_COCO_RLE),
                  rle);
        Dialogs().fileAnswers.push_back(out);
        SendCommand(ID_EXPORT_COCO);
        CocoExport coco(labels, rle, 3.0);
        coco.Add("image.png", mask.data(), kWidth, kHeight);
        EXPECT_EQ(FileText(out + "/coco.json"), coco.Text());
        EXPECT_EQ(FileText(out + "/coco.json").find("\"counts\"") != std::string::npos, rle);
    }
    // Another image, the same choices.
    LoadTestImage(kWidth, kHeight, SlantedBands, "second.png");
    EXPECT_EQ(m_frame->ExportChoices().tolerance, 3.0);
    EXPECT_TRUE(m_frame->ExportChoices().cocoRle);
}

// Inside a folder its labels.txt decides: the label commands are greyed and
// the menu lists the folder's labels; closing it brings back those loaded
// before.
TEST_F(LabelsTest, AFoldersLabelsTakeOverTheLoadedOnesUntilItCloses)
{
    ASSERT_EQ(LoadLabels(kPets), 0u);
    const wxString dir = m_dir.Path("shots");
    ASSERT_TRUE(wxMkdir(dir));
    ASSERT_TRUE(WritePng(MakeImage(kWidth, kHeight, SlantedBands), dir + "/shot1.png"));
    WriteBytes(dir + "/labels.txt", "sea 0 0 255\nboat 255 255 255\n");
    m_frame->OpenFolder(dir);
    ASSERT_NE(m_frame->Folder(), nullptr);
    EXPECT_EQ(m_canvas->Document().LabelCount(), 2);
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_LOAD_LABELS));
    EXPECT_FALSE(MenuItemEnabled(m_frame, ID_THREE_CLASSES));
    EXPECT_EQ(ItemLabel(ID_LABEL_FIRST + 1), "&2 boat\t2");
    EXPECT_EQ(m_frame->GetMenuBar()->FindItem(ID_LABEL_FIRST + 2), nullptr);
    Type('1', m_canvas);
    EXPECT_TRUE(WaitFor([&] { return m_canvas->PaintLabel() == 1; }));

    SendCommand(ID_CLOSE_FOLDER);
    ASSERT_EQ(m_frame->Folder(), nullptr);
    EXPECT_EQ(m_canvas->Document().LabelCount(), 4);
    EXPECT_EQ(ItemLabel(ID_LABEL_FIRST + 3), "&4 bird\t4");
    EXPECT_TRUE(MenuItemEnabled(m_frame, ID_LOAD_LABELS));
    EXPECT_TRUE(Dialogs().messages.empty());
}
