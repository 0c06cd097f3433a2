/*
 * Sends single material, light and fog rows and compares the results with two stores: the
 * context's material records and the state the device reports. The expected values show how
 * integer cells scale: colours by 1/256, positions, directions and range by 1/1000, fog distances
 * by 1/100. Rows inside a test build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include <bit>

#include "render/render_context.h"
#include "support/engine_fixture.h"

namespace mg::test {
namespace {

using namespace gpu;

using LightingCommandTest = EngineTest;

TEST_F(LightingCommandTest, MaterialsAreStoredInSixteenthsWithoutTouchingTheDevice) {
  const Material before = device_state().material;
  RunRow(47, {{1, 3}, {2, 128}, {5, 256}, {6, 256}, {7, 256}, {8, 256}, {9, 256}, {10, 512},
           {13, 20}, {14, 64}});
  const Material& m = Render().materials[3];
  EXPECT_EQ(m.Diffuse, (ColorValue{1, 1, 1, 1}));
  EXPECT_EQ(m.Ambient, (ColorValue{0.5f, 0, 0, 1}));
  EXPECT_FLOAT_EQ(m.Specular.r, 2.0f);  // over-saturated, as written
  EXPECT_FLOAT_EQ(m.Power, 20.0f);      // not scaled
  EXPECT_FLOAT_EQ(m.Emissive.r, 0.25f);
  // Writing a record does not bind it, so the device still holds the material saved before the
  // row.
  EXPECT_EQ(device_state().material, before);
  RunRow(47, {{1, 256}, {6, 100}});  // out of range: ignored
  RunRow(47, {{1, -1}, {6, 100}});
  // Record 255 would change if 256 were clamped or -1 wrapped round to the last record.
  EXPECT_EQ(Render().materials[255], Material{});
}

TEST_F(LightingCommandTest, LightsKeepFieldsNoCommandSets) {
  RunRow(48, {{1, 2}, {2, 1000}, {3, -2000}, {4, 500}, {5, 10000}, {9, 256}, {15, 256}, {17, 128}});
  const Light& point = device_state().lights[2];
  EXPECT_TRUE(device_state().light_enabled[2]);
  EXPECT_EQ(point.Type, D3DLIGHT_POINT);
  EXPECT_EQ(point.Position, (Vector3{1, -2, 0.5f}));
  EXPECT_FLOAT_EQ(point.Range, 10);
  EXPECT_FLOAT_EQ(point.Diffuse.r, 1);
  EXPECT_FLOAT_EQ(point.Attenuation0, 1);
  EXPECT_FLOAT_EQ(point.Attenuation2, 0.5f);

  // Turned into a directional light, the position and range stay.
  RunRow(49, {{1, 2}, {2, 0}, {3, -1000}, {4, 0}, {8, 128}});
  const Light& dir = device_state().lights[2];
  EXPECT_EQ(dir.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(dir.Direction, (Vector3{0, -1, 0}));
  EXPECT_EQ(dir.Position, (Vector3{1, -2, 0.5f}));
  EXPECT_FLOAT_EQ(dir.Range, 10);
  // Attenuation is rewritten, unlike position and range: the constant term goes from the point
  // light's 1 to 0, and the linear term ends at 1.
  EXPECT_FLOAT_EQ(dir.Attenuation0, 0);
  EXPECT_FLOAT_EQ(dir.Attenuation1, 1);
  EXPECT_FLOAT_EQ(dir.Falloff, 1);
  EXPECT_FLOAT_EQ(dir.Diffuse.r, 0.5f);

  RunRow(48, {{1, 8}, {2, 5}});  // no such light: nothing enabled or stored
  EXPECT_FALSE(device_state().light_enabled[7]);
  EXPECT_EQ(device_state().lights[7], Light{});
}

TEST_F(LightingCommandTest, FogAndLightingSwitches) {
  RunRow(57, {{1, 150}, {2, 600}, {3, 0x12}, {4, 0x34}, {5, 0x56}});
  const auto& rs = device_state().render;
  EXPECT_EQ(rs[D3DRS_FOGENABLE], 1u);
  EXPECT_EQ(rs[D3DRS_FOGCOLOR], 0x123456u);
  EXPECT_EQ(rs[D3DRS_FOGTABLEMODE], D3DFOG_LINEAR);
  // The state slot is a 32-bit integer holding the float's bits, so it is reinterpreted, not
  // converted; cell 150 gives 1.5.
  EXPECT_FLOAT_EQ(std::bit_cast<float>(rs[D3DRS_FOGSTART]), 1.5f);
  EXPECT_FLOAT_EQ(std::bit_cast<float>(rs[D3DRS_FOGEND]), 6.0f);
  RunRow(58, {});
  EXPECT_EQ(rs[D3DRS_FOGENABLE], 0u);
  RunRow(53, {});
  EXPECT_EQ(rs[D3DRS_LIGHTING], 0u);
  RunRow(54, {});
  EXPECT_EQ(rs[D3DRS_LIGHTING], 1u);
}

}  // namespace
}  // namespace mg::test
