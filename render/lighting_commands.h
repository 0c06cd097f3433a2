// Fixed-function lighting from the sheet: material records, point and
// directional lights, lighting on and off, linear fog.
#pragma once

namespace mg {

void DefineMaterial();    // 47
void PointLight();        // 48
void DirectionalLight();  // 49
void LightingOff();       // 53
void LightingOn();        // 54
void FogOn();             // 57
void FogOff();            // 58

}  // namespace mg
