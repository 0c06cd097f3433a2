// The command catalogue: one row per command type, in type order. The cells
// strings follow the format described with CommandInfo in catalogue.h; they
// name numeric cells only (a command's row text is not a cell). A handler
// goes into the fourth field of its row once the command is written.
#include "commands/catalogue.h"

#include "effects/blur_commands.h"
#include "effects/depth_commands.h"
#include "effects/displace_commands.h"
#include "effects/file_commands.h"
#include "effects/filter_commands.h"
#include "effects/fold_and_composite.h"
#include "effects/screen_effects.h"
#include "effects/texture_slot_commands.h"
#include "geometry/backdrops.h"
#include "geometry/billboard.h"
#include "geometry/displacement_path.h"
#include "geometry/grid_solids.h"
#include "geometry/loaded_meshes.h"
#include "geometry/mesh_slots.h"
#include "geometry/particle_cloud.h"
#include "geometry/position_modifiers.h"
#include "geometry/screen_primitives.h"
#include "geometry/spline_paths.h"
#include "geometry/stored_meshes.h"
#include "geometry/text_quads.h"
#include "geometry/texture_modifiers.h"
#include "geometry/texture_stage.h"
#include "render/camera_commands.h"
#include "render/lighting_commands.h"
#include "render/mesh_accumulation.h"
#include "render/render_commands.h"
#include "render/transform_commands.h"
#include "render/vertex_mask.h"
#include "sheet/animation.h"
#include "sheet/flow_commands.h"
#include "sheet/interpreter.h"
#include "shell/show_clock.h"
#include "synth/sample_bank_commands.h"
#include "synth/oscillators.h"
#include "synth/string_model.h"
#include "synth/sample_edit.h"
#include "synth/wave_file.h"
#include "synth/sample_filters.h"
#include "synth/shaping.h"
#include "synth/echo_chorus.h"

namespace mg {

// The fields are type, kind, name, handler and cells. The handler is null for types 0, 1 and 187
// to 192 only. The table is constexpr so that the static_asserts further down can read it while
// compiling. A new type needs its row at the end and a higher kCommandTypeCount: with more rows
// than the count the array does not compile. Cell numbers may leave gaps, as ChorusVoices does by
// going from 3 to 5.
constexpr std::array<CommandInfo, kCommandTypeCount> kCatalogue{{
    // ends the frame and every scan of the sheet
    {0, CommandKind::Control, "EndOfSheet", nullptr, ""},
    {1, CommandKind::Control, "Header", nullptr, ""},
    // row text: a label nothing reads
    {2, CommandKind::Control, "Section", &Section, "1:state 2:keep_viewport"},
    {3, CommandKind::Primary, "TexturedRect", &TexturedRect,
     "1:x 2:y 3:z 4:width 5:height 6:red 7:green 8:blue 9:blend"},
    {4, CommandKind::Primary, "FlatRect", &FlatRect,
     "1:x 2:y 3:z 4:width 5:height 6:red 7:green 8:blue 9:blend"},
    {5, CommandKind::Primary, "FilledEllipse", &FilledEllipse,
     "1:x 2:y 3:width 4:height 5:rim_vertices 6:red 7:green 8:blue 9:blend"},
    {6, CommandKind::Primary, "ClearTarget", &ClearTarget,
     "1:red 2:green 3:blue 4:alpha"},
    {7, CommandKind::Primary, "SetBlendMode", &SetBlendModeCommand, "1:mode"},
    {8, CommandKind::Primary, "LightSpots", &LightSpots,
     "1:style 2:count 3:size 4:scatter 5:phase"},
    {9, CommandKind::Primary, "NoiseLayers", &NoiseLayers,
     "1:layers 2:spread 3:blend 4:skip_darken 5:red 6:green 7:blue"},
    {10, CommandKind::Primary, "PlasmaBackdrop", &PlasmaBackdrop,
     "1:repeat 2:red 3:green 4:blue 5:blend"},
    {11, CommandKind::Primary, "VerticalGradient", &VerticalGradient,
     "1:bottom_red 2:bottom_green 3:bottom_blue 4:top_red 5:top_green "
     "6:top_blue 7:blend"},
    {12, CommandKind::Primary, "Checkerboard", &Checkerboard,
     "1:columns 2:rows 3:first_red 4:first_green 5:first_blue 6:second_red "
     "7:second_green 8:second_blue 9:blend"},
    {13, CommandKind::Primary, "PointField", &PointField, "1:count"},
    {14, CommandKind::Primary, "ScreenWarpGrid", &ScreenWarpGrid, "1:columns 2:rows"},
    {15, CommandKind::Modifier, "Translate", &Translate, "1:x 2:y 3:z"},
    {16, CommandKind::Modifier, "Scale", &Scale, "1:x 2:y 3:z"},
    // cell 6 is read and ignored
    {17, CommandKind::Modifier, "Rotate", &Rotate,
     "1:angle 2:axis 3:pivot_x 4:pivot_y 5:pivot_z 6:unused"},
    {18, CommandKind::Modifier, "SwirlTexture", &SwirlTexture,
     "1:x 2:y 3:radius 4:strength 5:frequency"},
    {19, CommandKind::Modifier, "ZoomTexture", &ZoomTexture,
     "1:x 2:y 3:radius 4:amount 5:unused"},  // cell 5 is read and ignored
    {20, CommandKind::Modifier, "WaveTexture", &WaveTexture,
     "1:column_amp 2:row_amp 3:column_phase 4:row_phase 5:mode"},
    {21, CommandKind::Modifier, "ScrollTexture", &ScrollTexture, "1:u 2:v"},
    {22, CommandKind::Modifier, "MirrorTexture", &MirrorTexture, "1:axis"},
    {23, CommandKind::Primary, "InvertImage", &InvertImage, ""},
    {24, CommandKind::Primary, "TintPicture", &TintPicture,
     "1:red 2:green 3:blue 4:blend"},
    {25, CommandKind::Primary, "GlowTaps", &GlowTaps, "1:passes 2:pattern"},
    {26, CommandKind::Primary, "ZoomStreak", &ZoomStreak, "1:copies 2:zoom 3:fade"},
    {27, CommandKind::Primary, "ReliefPicture", &ReliefPicture, "1:shift_u 2:shift_v"},
    {28, CommandKind::Modifier, "RepeatTexture", &RepeatTexture, "1:u 2:v"},
    {29, CommandKind::Primary, "EmptyCommand", &EmptyCommand, ""},
    {30, CommandKind::Primary, "FoldPicture", &FoldPicture,
     "1:position 2:direction"},
    {31, CommandKind::Primary, "CallSection", &CallSection,
     "1:section 2:windowed 3:start 5:length"},
    {32, CommandKind::Primary, "ReturnFromSection", &ReturnFromSection, ""},
    // the interpreter ends the frame after it
    {33, CommandKind::Primary, "EndFrame", &EndFrame, ""},
    {34, CommandKind::Modifier, "SetAnimationRate", &SetAnimationRate, "1..99:rate"},
    {35, CommandKind::Modifier, "SetAnimationPhase", &SetAnimationPhase, "1..99:phase"},
    {36, CommandKind::Modifier, "SetAnimationAmplitude", &SetAnimationAmplitude,
     "1..99:amplitude"},
    {37, CommandKind::Modifier, "AnimateSine", &AnimateSine, ""},
    {38, CommandKind::Modifier, "AnimateSaw", &AnimateSaw, ""},
    {39, CommandKind::Modifier, "AnimateAbsSine", &AnimateAbsSine, ""},
    {40, CommandKind::Primary, "TextLine", &TextLine,
     "1:x 2:y 3:z 4:glyph_width 5:glyph_height 6:red 7:green 8:blue 9:blend "
     "10:advance 11:texture"},  // draws the row text
    {41, CommandKind::Modifier, "SpinQuads", &SpinQuads,
     "1:angle 2:axis 3:wobble"},
    {42, CommandKind::Modifier, "Twist", &Twist,
     "1:angle 2:axis 3:pivot_x 4:pivot_y 5:pivot_z 6:rate"},
    {43, CommandKind::Primary, "DepthOn", &DepthOn, ""},
    {44, CommandKind::Primary, "DepthOff", &DepthOff, ""},
    {45, CommandKind::Primary, "CopyViewportToSlot", &CopyViewportToSlot,
     "1:slot 2:filter"},
    {46, CommandKind::Primary, "Billboard", &Billboard,
     "1:x 2:y 3:z 4:width 5:height 6:texture 7:material 9:blend"},
    {47, CommandKind::Primary, "DefineMaterial", &DefineMaterial,
     "1:material 2:ambient_red 3:ambient_green 4:ambient_blue "
     "5:ambient_alpha 6:diffuse_red 7:diffuse_green 8:diffuse_blue "
     "9:diffuse_alpha 10:specular_red 11:specular_green 12:specular_blue "
     "13:power 14:emissive_red 15:emissive_green 16:emissive_blue "
     "17:emissive_alpha"},
    {48, CommandKind::Primary, "PointLight", &PointLight,
     "1:light 2:x 3:y 4:z 5:range 6:ambient_red 7:ambient_green "
     "8:ambient_blue 9:diffuse_red 10:diffuse_green 11:diffuse_blue "
     "12:specular_red 13:specular_green 14:specular_blue 15:constant_atten "
     "16:linear_atten 17:quadratic_atten"},
    {49, CommandKind::Primary, "DirectionalLight", &DirectionalLight,
     "1:light 2:dir_x 3:dir_y 4:dir_z 5:ambient_red 6:ambient_green "
     "7:ambient_blue 8:diffuse_red 9:diffuse_green 10:diffuse_blue "
     "11:specular_red 12:specular_green 13:specular_blue"},
    {50, CommandKind::Primary, "Ellipsoid", &Ellipsoid,
     "1:x 2:y 3:z 4:size_x 5:size_y 6:size_z 7:texture 8:material 9:columns "
     "10:rows 11:blend"},
    {51, CommandKind::Modifier, "TextureStage", &TextureStage,
     "1:stage 2:texture 3:coords 4:operation"},
    {52, CommandKind::Modifier, "SetCullMode", &SetCullMode, "1:mode"},
    {53, CommandKind::Primary, "LightingOff", &LightingOff, ""},
    {54, CommandKind::Primary, "LightingOn", &LightingOn, ""},
    {55, CommandKind::Modifier, "SineScale", &SineScale,
     "1:column_amp 2:row_amp 3:column_freq 4:row_freq 5:column_phase "
     "6:row_phase 7:mode"},
    {56, CommandKind::Primary, "Cylinder", &Cylinder,
     "1:x 2:y 3:z 4:size_x 5:size_y 6:size_z 7:texture 8:material 9:columns "
     "10:rows 11:blend"},
    {57, CommandKind::Primary, "FogOn", &FogOn,
     "1:start 2:end 3:red 4:green 5:blue"},
    {58, CommandKind::Primary, "FogOff", &FogOff, ""},
    {59, CommandKind::Primary, "EmptyCommand2", &EmptyCommand2, ""},
    {60, CommandKind::Primary, "CopyScreenToSlot", &CopyScreenToSlot, "1:slot 2:filter"},
    {61, CommandKind::Primary, "ClearDepth", &ClearDepth, ""},
    {62, CommandKind::Primary, "SetViewportRect", &SetViewportRect,
     "1:x 2:y 3:width 4:height"},
    {63, CommandKind::Primary, "DesaturateImage", &DesaturateImage, "1:amount"},
    {64, CommandKind::Primary, "AlphaFromGrey", &AlphaFromGrey, ""},
    {65, CommandKind::Primary, "LevelImage", &LevelImage, "1:level 2:brightness"},
    {66, CommandKind::Primary, "DisplaceImage", &DisplaceImage,
     "1:source 2:map 3:amp_u 4:amp_v"},
    {67, CommandKind::Primary, "SplitChannelsDisplace", &SplitChannelsDisplace,
     "1:source 2:map 3:red_u 4:green_u 5:blue_u 6:red_v 7:green_v 8:blue_v"},
    {68, CommandKind::Primary, "SplitChannelsZoom", &SplitChannelsZoom,
     "1:source 2:map 3:red_zoom 4:green_zoom 5:blue_zoom"},
    {69, CommandKind::Primary, "BlurImage", &BlurImage, "1:taps 2:direction"},
    {70, CommandKind::Primary, "DrawFractal", &DrawFractal,
     "1:c_real 2:c_imag 3:iterations 4:zoom 5:stretch 6:mix 7:warp"},
    {71, CommandKind::Primary, "SineColours", &SineColours,
     "1:red 2:green 3:blue 4:alpha"},
    {72, CommandKind::Primary, "LookupColours", &LookupColours, "1:lookup"},
    {73, CommandKind::Primary, "AdjustHsl", &AdjustHsl,
     "1:hue 2:saturation 3:contrast 4:brightness"},
    {74, CommandKind::Primary, "SharpenImage", &SharpenImage,
     "1:taps 2:direction 3:strength"},
    // the direction cell also gives the strength
    {75, CommandKind::Primary, "GlowImage", &GlowImage, "1:taps 2:direction"},
    {76, CommandKind::Primary, "EmbossImage", &EmbossImage,
     "1:taps 2:direction 3:angle 4:distance"},
    {77, CommandKind::Primary, "CopyTextureSlot", &CopyTextureSlot, "1:slot"},
    {78, CommandKind::Primary, "FillColour", &FillColour, "1:red 2:green 3:blue"},
    {79, CommandKind::Primary, "FillAlpha", &FillAlpha, "1:alpha"},
    // column j: cells 2j+4 (low half) and 2j+5 (high half)
    {80, CommandKind::Primary, "ColourBand", &ColourBand,
     "1:columns 4..127:colour"},
    {81, CommandKind::Primary, "SetColorWrite", &SetColorWrite, "1:mode"},
    {82, CommandKind::Control, "LoopStart", &LoopStart, ""},
    {83, CommandKind::Control, "ResetState", &ResetState,
     "1:state 2:keep_viewport"},  // same reset as Section
    {84, CommandKind::Primary, "InvertImageAlpha", &InvertImageAlpha, ""},
    {85, CommandKind::Primary, "MaskAlpha", &MaskAlpha, "1:mask 2:invert"},
    // cells 4 and 5 reach constants the program never reads
    {86, CommandKind::Primary, "SwirlImage", &SwirlImage,
     "1:source 2:map 3:amount 4:unused_a 5:unused_b"},
    {87, CommandKind::Primary, "CompositeLayers", &CompositeLayers,
     "1:first_texture 2:second_texture 3:mode 4:first_grey 5:second_grey"},
    {88, CommandKind::Primary, "AlphaFromTexture", &AlphaFromTexture, "1:texture"},
    // file name in the row text
    {89, CommandKind::Primary, "LoadTextureFile", &LoadTextureFile, "1:slot"},
    {90, CommandKind::Primary, "GlowImageScaled", &GlowImageScaled,
     "1:taps 2:direction 3:strength"},
    {91, CommandKind::Primary, "DisplaceImageScrolled", &DisplaceImageScrolled,
     "1:source 2:map 3:amp_u 4:amp_v 5:scroll_u 6:scroll_v"},
    {92, CommandKind::Primary, "GreyFromAlpha", &GreyFromAlpha, ""},
    {93, CommandKind::Modifier, "AnimateCubeRamp", &AnimateCubeRamp, ""},
    {94, CommandKind::Modifier, "AnimateSquareRamp", &AnimateSquareRamp, ""},
    {95, CommandKind::Modifier, "AnimateFourthRootRamp", &AnimateFourthRootRamp, ""},
    {96, CommandKind::Primary, "TintImage", &TintImage,
     "1:red 2:green 3:blue 4:alpha"},
    {97, CommandKind::Primary, "MirrorEdges", &MirrorEdges,
     "1:band_width 2:band_height"},
    {98, CommandKind::Primary, "StoreMesh", &StoreMesh, "1:slot"},
    {99, CommandKind::Primary, "DrawStoredMesh", &DrawStoredMesh,
     "1:slot 2:texture 3:material 4:blend"},
    {100, CommandKind::Primary, "ParticleCloud", &ParticleCloud,
     "1:count 2:texture 3:material 4:x 5:y 6:z 7:spread_x 8:spread_y "
     "9:spread_z 10:blend 11:quad_width 12:quad_height"},
    {101, CommandKind::Modifier, "RotateTransform", &RotateTransform,
     "1:yaw 2:pitch 3:roll 4:accumulator"},
    {102, CommandKind::Modifier, "ScaleTransform", &ScaleTransform,
     "1:x 2:y 3:z 4:accumulator"},
    {103, CommandKind::Modifier, "TranslateTransform", &TranslateTransform,
     "1:x 2:y 3:z 4:accumulator"},
    {104, CommandKind::Primary, "ScatterStoredMesh", &ScatterStoredMesh,
     "1:slot 2:texture 3:material_start 4:blend 5:copies 6:size_x 7:size_y "
     "8:size_z 9:speed_x 10:speed_y 11:speed_z 12:spin_yaw 13:spin_pitch "
     "14:spin_roll 15:material_mid 16:material_end 17:colour_cycles"},
    {105, CommandKind::Modifier, "AnimateRandom", &AnimateRandom, ""},
    {106, CommandKind::Primary, "Plane", &Plane,
     "1:x 2:y 3:z 4:size_x 5:size_y 6:size_z 7:texture 8:material 9:columns "
     "10:rows 11:blend"},  // size_z is read and ignored
    {107, CommandKind::Primary, "AppendToMeshSlot", &AppendToMeshSlot, "1:slot"},
    {108, CommandKind::Primary, "ResetMeshSlot", &ResetMeshSlot, "1:slot"},
    {109, CommandKind::Primary, "BeginMeshAccumulation", &BeginMeshAccumulation, "1:slot"},
    {110, CommandKind::Primary, "EndMeshAccumulation", &EndMeshAccumulation, ""},
    {111, CommandKind::Modifier, "SetAnimationMax", &SetAnimationMax, "1..99:max"},
    {112, CommandKind::Modifier, "SetAnimationMin", &SetAnimationMin, "1..99:min"},
    {113, CommandKind::Modifier, "SetAnimationClamp", &SetAnimationClamp, "1:clamp"},
    {114, CommandKind::Modifier, "AnimateSquareRootRamp", &AnimateSquareRootRamp, ""},
    {115, CommandKind::Primary, "SetCallDepthLimit", &SetCallDepthLimit, "1:limit"},
    // file name in the row text
    {116, CommandKind::Primary, "LoadMeshFile", &LoadMeshFile, "1:mesh"},
    {117, CommandKind::Primary, "DrawLoadedMesh", &DrawLoadedMesh,
     "1:mesh 2:x 3:y 4:z 5:scale 6:yaw 7:pitch 8:roll 9:texture 10:material "
     "11:blend"},
    {118, CommandKind::Primary, "TextBlock", &TextBlock,
     "1:x 2:y 3:z 4:glyph_width 5:glyph_height 6:red 7:green 8:blue 9:blend "
     "10:advance 11:line_spacing 12:offset 13:max_chars 14:draw_crlf "
     "15:texture"},
    // file name in the row text
    {119, CommandKind::Primary, "LoadDataFile", &LoadDataFile, ""},
    {120, CommandKind::Primary, "MipBlurImage", &MipBlurImage,
     "1:width 2:blend 3:bias 4:gain 5:jitter"},
    {121, CommandKind::Primary, "MappedMipBlurImage", &MappedMipBlurImage,
     "1:width 2:blend 3:bias 4:gain 5:jitter 6:map 7:map_amount 8:map_phase "
     "9:map_frequency"},
    {122, CommandKind::Modifier, "AddPathPoint", &AddPathPoint, "1:x 2:y 3:z"},
    {123, CommandKind::Primary, "SplinePath", &SplinePath,
     "1:subdivisions 2:blend 3:shape 4:red 5:green 6:blue"},
    {124, CommandKind::Primary, "DrawNoiseClouds", &DrawNoiseClouds, "1:x 2:y 3:zoom"},
    {125, CommandKind::Primary, "StorePathAsCurve", &StorePathAsCurve, "1:curve"},
    {126, CommandKind::Modifier, "AnimateCurve", &AnimateCurve, "1..99:curve"},
    {127, CommandKind::Primary, "UpdateShowClock", &UpdateShowClock, "1:clock"},
    {128, CommandKind::Modifier, "CurveToCells", &CurveToCells,
     "1:curve 2:x_cell 3:y_cell 4:z_cell 5:speed 6:end_mode"},
    {129, CommandKind::Primary, "LookAtCamera", &LookAtCamera,
     "1:eye_x 2:eye_y 3:eye_z 4:target_x 5:target_y 6:target_z"},
    {130, CommandKind::Primary, "TwoCurveCamera", &TwoCurveCamera,
     "1:eye_curve 2:target_curve 4:speed 5:end_mode"},
    // speed and end mode sit one cell earlier than in type 130
    {131, CommandKind::Primary, "CurveCamera", &CurveCamera,
     "1:curve 3:speed 4:end_mode"},
    {132, CommandKind::Primary, "ResetTransforms", &ResetTransforms, ""},
    {133, CommandKind::Primary, "DefaultCamera", &DefaultCamera, ""},
    {134, CommandKind::Primary, "SetTextureFilter", &SetTextureFilter,
     "1:sampler 2:mag_filter 3:min_filter"},
    {135, CommandKind::Primary, "BindTexture", &BindTexture,
     "1:stage 2:lock 3:texture 4:material"},
    {136, CommandKind::Primary, "SelectGrabSet", &SelectGrabSet, "1:set"},
    // module name in the row text
    {137, CommandKind::Primary, "LoadModule", &LoadModule, "1:source"},
    {138, CommandKind::Primary, "Oscillator", &Oscillator,
     "1:shape 2:amplitude 3:frequency 4:combine"},
    {139, CommandKind::Primary, "PreviewSample", &PreviewSample, ""},
    {140, CommandKind::Primary, "CurveEnvelope", &CurveEnvelope, "1:curve"},
    {141, CommandKind::Primary, "StoreScratch", &StoreScratch, "1:slot"},
    {142, CommandKind::Primary, "MixScratch", &MixScratch,
     "1:slot_a 2:slot_b 3:mode 4:gain_a 5:gain_b 6:offset"},
    {143, CommandKind::Primary, "HarmonicOscillator", &HarmonicOscillator,
     "1:shape 2:amplitude 3:frequency 4:blend 5:combine"},
    {144, CommandKind::Primary, "DetunedHarmonicOscillator", &DetunedHarmonicOscillator,
     "1:shape 2:amplitude 3:frequency 4:blend 5:detune 6:combine"},
    {145, CommandKind::Primary, "HighPassFir", &HighPassFir, "1:cutoff"},
    {146, CommandKind::Primary, "TwoPoleFilter", &TwoPoleFilter, "1:cutoff 2:damping"},
    {147, CommandKind::Primary, "SweptTwoPoleFilter", &SweptTwoPoleFilter,
     "1:cutoff 2:damping 3:cutoff_rate 4:cutoff_depth 5:damping_rate "
     "6:damping_depth 7:phase"},
    {148, CommandKind::Primary, "SweptResonator", &SweptResonator,
     "1:frequency 2:radius 3:sweep"},
    {149, CommandKind::Primary, "SlewShaper", &SlewShaper, "1:cubic 2:slew_limit"},
    {150, CommandKind::Primary, "LevelCurve", &LevelCurve,
     "1:knee_level 2:full_level 3:knee"},
    {151, CommandKind::Primary, "NormalizeSample", &NormalizeSample, ""},
    {152, CommandKind::Primary, "LoopCrossfade", &LoopCrossfade, "1:fade_length"},
    {153, CommandKind::Primary, "MultiTapEcho", &MultiTapEcho,
     "1:delay 2:feedback 3:dry 4:tap_blend"},
    {154, CommandKind::Primary, "ChorusVoices", &ChorusVoices,
     "1:voices 2:depth 3:rate 5:gain"},
    // bands lowest first; 200 = unity
    {155, CommandKind::Primary, "SixBandEqualizer", &SixBandEqualizer,
     "1:bass 2:low_mid 3:mid 4:upper_mid 5:presence 6:treble"},
    // file name in the row text
    {156, CommandKind::Primary, "LoadWaveFile", &LoadWaveFile, "1:repeat"},
    {157, CommandKind::Primary, "ForgetClockView", &ForgetClockView, ""},
    {158, CommandKind::Modifier, "PrimitiveRange", &PrimitiveRange, "1:first 2:end"},
    {159, CommandKind::Modifier, "ClampToBox", &ClampToBox,
     "1:x 2:y 3:z 4:half_x 5:half_y 6:half_z"},
    {160, CommandKind::Modifier, "DisplacementShader", &DisplacementShader,
     "1:enable 2:height_texture 3:normal_texture 4:material 5:height_scale"},
    {161, CommandKind::Primary, "NormalMapImage", &NormalMapImage, ""},
    {162, CommandKind::Modifier, "SphereSelect", &SphereSelect,
     "1:mode 2:x 3:y 4:z 5:diameter 6:peak 7:profile"},
    {163, CommandKind::Modifier, "ClearVertexMask", &ClearVertexMask, ""},
    {164, CommandKind::Modifier, "InvertVertexMask", &InvertVertexMask, ""},
    {165, CommandKind::Modifier, "FillVertexMask", &FillVertexMaskCommand, ""},
    {166, CommandKind::Modifier, "GridVertexMask", &GridVertexMask,
     "1:column_step 2:row_step"},
    {167, CommandKind::Primary, "Torus", &Torus,
     "1:x 2:y 3:z 4:size_x 5:size_y 6:ring_radius 7:texture 8:material "
     "9:columns 10:rows 11:blend"},
    {168, CommandKind::Modifier, "CrossScale", &CrossScale,
     "1:x_by_y 2:y_by_x 3:z_by_y"},
    {169, CommandKind::Modifier, "Shear", &Shear,
     "1:x_by_y 2:y_by_x 3:z_by_y"},
    {170, CommandKind::Primary, "Box", &Box,
     "1:x 2:y 3:z 4:size_x 5:size_y 6:size_z 7:texture 8:material 9:columns "
     "10:rows 11:blend"},
    {171, CommandKind::Primary, "ShiftSample", &ShiftSample,
     "1:shift 2:offset 3:wrap 4:saturate"},
    {172, CommandKind::Primary, "ResampleCombine", &ResampleCombine,
     "1:rate_tens 2:rate_units 3:combine"},
    {173, CommandKind::Primary, "StoreSample", &StoreSample, "1:slot"},
    {174, CommandKind::Primary, "MirrorSample", &MirrorSample, ""},
    {175, CommandKind::Primary, "SetSampleLength", &SetSampleLength, "1:length"},
    {176, CommandKind::Primary, "HalftoneImage", &HalftoneImage,
     "1:dpi 2:threshold 3:angle"},
    {177, CommandKind::Primary, "DepthToPositionImage", &DepthToPositionImage,
     "1:depth_image"},
    {178, CommandKind::Modifier, "CaptureLightView", &CaptureLightView, ""},
    // cell 2 is a second position image: the shadow program compares its z
    {179, CommandKind::Primary, "ApplyShadow", &ApplyShadow,
     "1:position 2:light_position 3:source 5:power"},
    {180, CommandKind::Primary, "SetSamplerAddressing", &SetSamplerAddressing,
     "1:sampler 2:address_u 3:address_v 4:border_red 5:border_green "
     "6:border_blue 7:border_alpha"},
    {181, CommandKind::Primary, "RecreateTextureSlot", &RecreateTextureSlot,
     "1:slot 2:size 4:format"},
    {182, CommandKind::Primary, "SetRenderTarget", &SetRenderTarget, "1:target"},
    {183, CommandKind::Primary, "MirrorView", &MirrorView, ""},
    {184, CommandKind::Primary, "SetProjection", &SetProjection, "1:mode"},
    {185, CommandKind::Primary, "ShowDepth", &ShowDepth, ""},
    {186, CommandKind::Primary, "StringModel", &StringModel,
     "1:elements 2:stiffness 3:smoothing 4:spread 5:pickup 6:gain"},
    {187, CommandKind::Control, "", nullptr, ""},  // does nothing
    {188, CommandKind::Control, "", nullptr, ""},  // does nothing
    {189, CommandKind::Control, "", nullptr, ""},  // does nothing
    {190, CommandKind::Control, "", nullptr, ""},  // does nothing
    {191, CommandKind::Control, "", nullptr, ""},  // does nothing
    {192, CommandKind::Control, "", nullptr, ""},  // does nothing
    {193, CommandKind::Primary, "WaveFold", &WaveFold, "1:drive"},
    {194, CommandKind::Primary, "SmearPasses", &SmearPasses,
     "1:first 2:feed 3:passes 4:wobble_depth 5:wobble_rate"},
    // bands lowest first; 0 = unity
    {195, CommandKind::Primary, "SixBandEqualizerCentred", &SixBandEqualizerCentred,
     "1:bass 2:low_mid 3:mid 4:upper_mid 5:presence 6:treble"},
    {196, CommandKind::Primary, "BandBoost", &BandBoost,
     "1:centre 2:half_width 3:gain"},
    {197, CommandKind::Modifier, "SetDepthWrite", &SetDepthWrite, "1:enable"},
}};

namespace {

// Checks that a type number can serve directly as an index: kCatalogue[50] must be the row of type
// 50. Two swapped rows, a row left out in the middle or a number used twice all make some row
// differ from its index.
constexpr bool TypesMatchRows() {
  for (int i = 0; i < kCommandTypeCount; ++i) {
    // One mismatch settles the answer. If rows 50 and 51 were swapped, the loop would stop at i =
    // 50, where it finds type 51.
    if (kCatalogue[i].type != i) return false;
  }
  return true;
}

// Compares every pair of named rows. CommandTypeByName depends on this, since it returns the first
// match and a second row of the same name could never be found.
constexpr bool NamesAreUnique() {
  for (int i = 0; i < kCommandTypeCount; ++i) {
    // The do-nothing rows share the empty name, so without this skip 187 and 188 would count as a
    // clash and the build would stop.
    if (kCatalogue[i].name.empty()) continue;
    // Starting at i + 1 visits each pair once and keeps a row from being compared with itself.
    for (int j = i + 1; j < kCommandTypeCount; ++j) {
      if (kCatalogue[i].name == kCatalogue[j].name) return false;
    }
  }
  return true;
}

// Only the do-nothing types 187..192 go without a name.
constexpr bool OnlyDoNothingTypesUnnamed() {
  // Walks the whole table, so the rule is tested in both directions: on the do-nothing rows and on
  // the rest.
  for (const CommandInfo& info : kCatalogue) {
    // Both ends are included: 187 and 192 are do-nothing types, while 186 (StringModel) and 193
    // (WaveFold) are not. A do-nothing type that gains a name and a handler has to leave this
    // range as well.
    const bool do_nothing = info.type >= 187 && info.type <= 192;
    // The two flags must agree. A nameless type 50 gives true != false and fails; a named type 187
    // gives false != true and fails too.
    if (info.name.empty() != do_nothing) return false;
  }
  return true;
}

// One entry of a cells string: cells first..last (equal for a single cell).
struct CellEntry {
  // The default 0 is not a cell number an entry may use: ParseEntry accepts 1 to 127 only, so an
  // unfilled entry cannot be mistaken for a parsed one.
  int first = 0;
  // Inclusive: "1..99:rate" gives first 1 and last 99, and "3:rate" gives 3 for both. NamedByRange
  // tells a range from a single cell by comparing the two.
  int last = 0;
  // A view into the cells string it was parsed from, not a copy, so the entry must not outlive
  // that string.
  std::string_view name;
};

// Written out here because std::isdigit is not constexpr and these checks run while compiling.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes a decimal number off the front of s; -1 if s does not start with one.
constexpr int TakeNumber(std::string_view& s) {
  // The value stays -1 until a digit is read, which keeps "no number" apart from a real 0.
  // ParseEntry relies on -1 being below each valid cell number.
  int value = -1;
  size_t n = 0;
  // The size test must come first, so that s[n] is not read past the end. Three digits are enough
  // for cells up to 127 and keep the value far from overflow. In "1234:x" the 4 stays behind, and
  // ParseEntry then rejects the entry because it finds no colon there.
  while (n < s.size() && IsDigit(s[n]) && n < 3) {
    // The first digit replaces the -1 instead of being added to ten times it. For "17" the value
    // goes from -1 to 0 + 1 = 1, then to 10 + 7 = 17.
    value = (value < 0 ? 0 : value * 10) + (s[n] - '0');
    ++n;
  }
  // s is the caller's own view, so the caller goes on with what follows the number:
  // "17:colour_cycles" becomes ":colour_cycles". With no digit, n is 0 and the view stays as it
  // was.
  s.remove_prefix(n);
  return value;
}

// lower_snake_case, starting with a letter.
constexpr bool IsCellName(std::string_view name) {
  // The empty test must come before name[0], which an empty view does not have. It also turns down
  // an entry such as "3:" with nothing after the colon.
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  for (char c : name) {
    // Digits and underscores may follow the first letter, so "slot_a" passes. Capitals, spaces,
    // dots and a second colon do not: "Slot" and "x:y" fail.
    if (!((c >= 'a' && c <= 'z') || IsDigit(c) || c == '_')) return false;
  }
  return true;
}

// Parses "n:name" or "a..b:name" (the whole of text).
constexpr bool ParseEntry(std::string_view text, CellEntry& entry) {
  // Both ends get the same number, which is already right for a single cell. A text that starts
  // with no digit leaves -1 in both, and the range test further down rejects it.
  entry.first = entry.last = TakeNumber(text);
  if (text.starts_with("..")) {
    // Drops the two dots so that the second number stands at the front. For "4..127:colour" the
    // text is now "127:colour".
    text.remove_prefix(2);
    entry.last = TakeNumber(text);
    // A range has to cover at least two cells, so "5..5:x" and "9..3:x" fail. A missing second
    // number fails here as well, because -1 is never above first unless first is -1 too, and
    // equality also fails.
    if (entry.last <= entry.first) return false;
  }
  // Cell 0 is refused because it holds the command type. The upper limit lets ColourBand name
  // cells 4..127. An entry like "..5:x" gets as far as this test with first at -1 and fails here.
  // The colon must follow the number directly.
  if (entry.first < 1 || entry.last >= 128 || !text.starts_with(':')) {
    return false;
  }
  // Skips the colon, which the test before has already found, so substr(1) stays within the text.
  // The rest is taken as the name, and IsCellName then rejects stray characters in it.
  entry.name = text.substr(1);
  return IsCellName(entry.name);
}

// True when name is one of the names "<range name><i>" the range stands for.
constexpr bool NamedByRange(std::string_view name, const CellEntry& range) {
  // A single cell stands for its plain name only, so "x" at cell 1 does not claim "x1". For a
  // range, the name must begin with the range's name before a number is looked for.
  if (range.first == range.last || !name.starts_with(range.name)) return false;
  // What follows the range's name: "7" for "rate7" against the range "1..99:rate". It is a view of
  // its own, so taking the number off it leaves name unchanged.
  std::string_view rest = name.substr(range.name.size());
  // The length has to be noted before TakeNumber shortens rest. Otherwise an empty remainder could
  // mean either that the number was read whole or that there was none.
  const size_t digits = rest.size();
  const int i = TakeNumber(rest);
  // The remainder must be a number and nothing else, within the range's cells. Against
  // "1..99:rate", "rate7" is true; "rate" has no digits, "rate7b" leaves a b, and "rate100" lies
  // above 99, so these are false.
  return digits > 0 && rest.empty() && i >= range.first && i <= range.last;
}

// Single spaces between entries, cells ascending without overlap, names
// unique within the command (range names included).
constexpr bool CellsWellFormed(std::string_view cells) {
  // Room for more than a valid string can need: entries use cells 1 to 127 and may not overlap, so
  // there are at most 127 of them.
  std::array<CellEntry, 128> entries{};
  int count = 0;
  // An empty string skips the loop and passes, which is right for commands that take no cells,
  // such as EndFrame.
  while (!cells.empty()) {
    // With no space left, find returns npos, and substr(0, npos) then takes everything that
    // remains as the last entry.
    const size_t space = cells.find(' ');
    const std::string_view text = cells.substr(0, space);
    // The count is tested first, so entries[128] is never touched. A leading or doubled space
    // gives an empty text here, which ParseEntry rejects for want of a number.
    if (count == 128 || !ParseEntry(text, entries[count])) return false;
    // Compares with the last cell of the previous entry, not its first, so a range blocks all its
    // cells: after "1..99:rate" the next entry must start at 100 or later. Gaps pass, as in
    // "3:rate 5:gain", where 5 > 3. The first entry has nothing before it to compare with.
    if (count > 0 && entries[count].first <= entries[count - 1].last) {
      return false;
    }
    // Raised only after the checks, which read the new entry at entries[count] and its predecessor
    // at entries[count - 1].
    ++count;
    // Must come before the cut that follows. npos + 1 wraps to 0, so nothing would be removed, the
    // same entry would be parsed again, and the ascending test would reject a string that is well
    // formed.
    if (space == std::string_view::npos) break;
    cells.remove_prefix(space + 1);
    // Without this test "1:x " would pass, since the loop would simply end on the empty rest.
    if (cells.empty()) return false;  // trailing space
  }
  for (int i = 0; i < count; ++i) {
    // Goes through both orders of each pair because NamedByRange is not symmetric: "rate7" can
    // fall under the range "rate", but not the other way round.
    for (int j = 0; j < count; ++j) {
      // An entry has the same name as itself, so without this skip each string with at least one
      // cell would be rejected.
      if (i == j) continue;
      if (entries[i].name == entries[j].name) return false;
      // Catches a clash that plain comparison misses: in "1..9:rate 10:rate3" the names differ,
      // yet the range already stands for rate3 at cell 3.
      if (NamedByRange(entries[i].name, entries[j])) return false;
    }
  }
  return true;
}

// Applies the grammar to each row, the nameless ones included; their cells strings are empty and
// pass.
constexpr bool AllCellsWellFormed() {
  for (const CommandInfo& info : kCatalogue) {
    if (!CellsWellFormed(info.cells)) return false;
  }
  return true;
}

// These four checks run while compiling and cost nothing at run time. A failure stops the build
// and tells which rule was broken, but not which row, so look first at the row changed last.
static_assert(TypesMatchRows(), "row i of the catalogue must hold type i");
// Renaming a command can trip this as easily as adding one, since each name is compared with the
// whole table.
static_assert(NamesAreUnique(), "two command types share a name");
// Holds the nameless rows to the fixed range in OnlyDoNothingTypesUnnamed; giving one of these
// types a command means changing that range and this message together.
static_assert(OnlyDoNothingTypesUnnamed(),
              "only types 187..192 may go without a name");
// Covers the numbering, the spacing and the names of the cells. It cannot tell whether a handler
// really reads the cells listed for it, so the two have to be kept in step by hand.
static_assert(AllCellsWellFormed(), "a cells string is malformed");

}  // namespace

// Looks a name up by a linear scan of the table. The match is exact and case-sensitive: "Torus"
// gives 167, "torus" gives nothing.
std::optional<int> CommandTypeByName(std::string_view name) {
  // An empty name has to be turned away before the scan, or it would match the first nameless row
  // and come back as type 187.
  if (name.empty()) return std::nullopt;
  for (const CommandInfo& info : kCatalogue) {
    // The first hit is the only one possible, as NamesAreUnique holds for the table.
    if (info.name == name) return info.type;
  }
  // An unknown name gives an empty optional, not a number, because 0 is itself a valid type
  // (EndOfSheet).
  return std::nullopt;
}

// Hands the whole table to the interpreter, which ties type numbers to handlers. The table has
// static storage and is constant, so it stays valid for the life of the program. The benchmarks
// that set up their state by hand call this before their first RunFrame.
void RegisterCommands() { InstallCommands(kCatalogue); }

}  // namespace mg
