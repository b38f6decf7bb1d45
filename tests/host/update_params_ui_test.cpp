/*
 * Runs the UPDATE_PARAMS_UI command through a StandinHost and checks what it leaves on the panel:
 * which parameters the shape popup hides, which ones the mask and the edge mode disable, when the
 * sequence snapshot is replaced, how failures of its host calls are reported, and that the panel
 * is still updated without global data. Each test sets parameter values, runs the command, then
 * reads the host's hidden, uiFlags and uiUpdates tables and its out data.
 */
#include <gtest/gtest.h>

#include "core/param_table.h"
#include "host/plugin_data.h"
#include "standin_fixture.h"

namespace mst::test {
namespace {

// Uses EXPECT_EQ because a fatal assertion cannot return a value, so a failed setUp is reported
// and the test goes on. The square mask, which the cases below call closed, is where every test
// starts.
std::unique_ptr<StandinHost> setUpHost() {
    auto host = makeStandin();
    EXPECT_EQ(host->setUp(), PF_Err_NONE);
    host->param(PATH).u.path_d.path_id = SQUARE_MASK;
    return host;
}

// True when the command set the disabled bit in the parameter's UI flags; any other bits are
// ignored.
bool disabled(const StandinHost& host, int32_t index) {
    return (host.uiFlags[index] & PF_PUI_DISABLED) != 0;
}

TEST(UpdateParamsUi, ShapeHidesWhatItDoesNotUse) {
    const ParamId edgeGroup[] = {INNER, EDGE_THICKNESS, EDGE_MODE, EDGE_LIGHTNESS, EDGE_COLOR};
    const ParamId layerGroup[] = {LAYER, COLOR_BLEND_MODE, COLOR_OPACITY};
    struct Case {
        const char* name;
        ShapeKind shape;
        bool sidesHidden, layerHidden, edgeHidden;
    } cases[] = {
        {"Circle", ShapeKind::Circle, true, true, false},
        {"Polygon", ShapeKind::Polygon, false, true, false},
        {"Layer", ShapeKind::Layer, true, false, true},
        {"unknown value shows everything", static_cast<ShapeKind>(9), false, false, false},
    };
    // One host serves every case, so each result is read after earlier commands have already
    // written the flags.
    auto host = setUpHost();
    // Layer first and Circle after it: every flag is written each time, so the edge group
    // comes back.
    for (ShapeKind first : {ShapeKind::Layer, ShapeKind::Circle, ShapeKind::Polygon}) {
        // Sets the shape before each pass of cases, so every case is checked after Layer, Circle
        // and Polygon alike.
        host->param(SHAPE).u.pd.value = popupValue(first);
        ASSERT_EQ(host->command(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        // The cast value 9 names no shape, and its case expects nothing to be hidden.
        for (const Case& c : cases) {
            host->param(SHAPE).u.pd.value = popupValue(c.shape);
            ASSERT_EQ(host->command(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE) << c.name;
            EXPECT_EQ(host->hidden[N_SIDES], c.sidesHidden)
                << c.name << " after " << popupValue(first);
            for (ParamId p : layerGroup)
                EXPECT_EQ(host->hidden[p], c.layerHidden) << c.name;
            for (ParamId p : edgeGroup)
                EXPECT_EQ(host->hidden[p], c.edgeHidden) << c.name;
        }
    }
    EXPECT_EQ(host->held(), "");
}

TEST(UpdateParamsUi, OffsetFollowsTheMaskAndEdgeModeChoosesTheEdgeControl) {
    struct Case {
        const char* name;
        uint32_t mask;
        EdgeMode edgeMode;
        ShapeKind shape;
        bool offsetDisabled, lightnessDisabled, colorDisabled;
    } cases[] = {
        {"closed mask, Lightness", SQUARE_MASK, EdgeMode::Lightness, ShapeKind::Circle, false,
         false, true},
        {"open mask, Color", OPEN_MASK, EdgeMode::Color, ShapeKind::Circle, true, true, false},
        {"no mask is open", 0, EdgeMode::Lightness, ShapeKind::Polygon, true, false, true},
        {"Color while the edge group is hidden", SQUARE_MASK, EdgeMode::Color, ShapeKind::Layer,
         false, true, false},
    };
    // A fresh host for each case, so the mask, the edge mode and the shape are the only values
    // that differ between them.
    for (const Case& c : cases) {
        auto host = setUpHost();
        // The mask 0 is the case the table calls no mask, and it expects Offset to be disabled as
        // for an open mask.
        host->param(PATH).u.path_d.path_id = c.mask;
        host->param(EDGE_MODE).u.pd.value = popupValue(c.edgeMode);
        host->param(SHAPE).u.pd.value = popupValue(c.shape);
        ASSERT_EQ(host->command(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE) << c.name;
        EXPECT_EQ(disabled(*host, OFFSET), c.offsetDisabled) << c.name;
        EXPECT_EQ(disabled(*host, EDGE_LIGHTNESS), c.lightnessDisabled) << c.name;
        EXPECT_EQ(disabled(*host, EDGE_COLOR), c.colorDisabled) << c.name;
        // Checked in every case, whatever is disabled: each update keeps its name and parameter
        // type.
        EXPECT_STREQ(host->uiUpdates[OFFSET].name, "Offset");
        EXPECT_EQ(host->uiUpdates[OFFSET].param_type, PF_Param_ANGLE);
        EXPECT_EQ(host->uiUpdates[EDGE_LIGHTNESS].param_type, PF_Param_FLOAT_SLIDER);
        EXPECT_EQ(host->uiUpdates[EDGE_COLOR].param_type, PF_Param_COLOR);
        EXPECT_NE(host->outData().out_flags & PF_OutFlag_REFRESH_UI, 0) << c.name;
        EXPECT_EQ(host->held(), "") << c.name;
    }
}

// global_data is a handle, so its first dereference gives the block's pointer. The handle must not
// be null.
const GlobalData& globalOf(const StandinHost& host) {
    return *static_cast<const GlobalData*>(*host.inData().global_data);
}

TEST(UpdateParamsUi, SnapshotRefreshesOnlyWhenTheValuesChange) {
    auto host = setUpHost();
    ASSERT_EQ(host->command(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    // The handle itself is the snapshot's identity, so its value is compared below, not the
    // block's contents.
    PF_Handle first = host->inData().sequence_data;
    EXPECT_EQ(globalOf(*host).initialized, 1);

    ASSERT_EQ(host->command(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    EXPECT_EQ(host->inData().sequence_data, first) << "nothing changed: the snapshot stays";

    // Changing NUMBER on its own is enough to get a new handle.
    host->param(NUMBER).u.sd.value = 9;
    ASSERT_EQ(host->command(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    EXPECT_NE(host->inData().sequence_data, first) << "a change takes a new snapshot";
    // The replaced snapshot must have been released, leaving only the global block and the new
    // sequence block.
    EXPECT_EQ(host->liveHandles(), 2u) << "global and sequence blocks only";
}

TEST(UpdateParamsUi, ErrorsOfTheLaterStepsAreShownAsERROR) {
    auto host = setUpHost();
    host->param(NUMBER).u.sd.value = 6;  // forces the snapshot refresh
    // Find the call numbers of this command's host calls by a clean run first.
    auto probe = setUpHost();
    probe->param(NUMBER).u.sd.value = 6;
    // Counting restarts here, so call numbers start at the command's first host call and not at
    // setUp's.
    probe->resetCallCount();
    ASSERT_EQ(probe->command(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    const int64_t total = probe->callCount();

    int shown = 0;
    int silent = 0;
    // Each run fails exactly one host call, k, with error 55 and checks how the command reports
    // it.
    for (int64_t k = 1; k <= total; ++k) {
        auto h = setUpHost();
        h->param(NUMBER).u.sd.value = 6;
        h->resetCallCount();
        h->failCall(k, 55);
        const PF_Err rc = h->command(PF_Cmd_UPDATE_PARAMS_UI);
        const PF_OutData& out = h->outData();
        // An error shown to the user carries the message ERROR and exactly the display and refresh
        // flags. Any other failure must leave the message empty.
        if (rc == 55 && std::string(out.return_msg) == "ERROR") {
            ++shown;
            EXPECT_EQ(out.out_flags, PF_OutFlag_DISPLAY_ERROR_MESSAGE | PF_OutFlag_REFRESH_UI) << k;
        } else if (rc != PF_Err_NONE) {
            ++silent;
            EXPECT_STREQ(out.return_msg, "") << k;
        }
        if (rc != PF_Err_NONE) {
            EXPECT_EQ(globalOf(*h).initialized, 1) << "left as Global Setup set it, call " << k;
        }
        // A refused suite is thrown and ends the command before the refresh flag.
        if (rc != PF_Err_BAD_CALLBACK_PARAM) {
            EXPECT_NE(out.out_flags & PF_OutFlag_REFRESH_UI, 0) << k;
        }
        EXPECT_EQ(h->held(), "") << "call " << k;
    }
    // Both kinds of failure must occur somewhere among the calls, so the loop covers both paths.
    EXPECT_GT(shown, 0);
    EXPECT_GT(silent, 0);
}

TEST(UpdateParamsUi, WithoutGlobalDataThePanelIsStillUpdated) {
    auto host = makeStandin();
    host->failCall(3);  // Global Setup's lock: no global data
    ASSERT_EQ(host->setUp(), PF_Err_NONE);
    // Without global data the handle is null, so globalOf must not be called in this test.
    ASSERT_EQ(host->inData().global_data, nullptr);
    host->param(PATH).u.path_d.path_id = OPEN_MASK;
    host->param(SHAPE).u.pd.value = popupValue(ShapeKind::Layer);
    EXPECT_EQ(host->command(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    // Offset is still disabled for the open mask, so the panel logic runs even without global
    // data.
    EXPECT_TRUE(disabled(*host, OFFSET));
    EXPECT_FALSE(host->hidden[INNER]) << "no registration, no stream flags";
    EXPECT_EQ(host->held(), "");
}

}  // namespace
}  // namespace mst::test
