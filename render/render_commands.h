// The render-state commands of the sheet: clears, blend, depth, cull,
// colour write, viewport, texture filter and binding, grab sets, screen
// copies, render target and projection.
#pragma once

namespace mg {

void ClearTarget();         // 6
void ClearDepth();          // 61
void SetBlendModeCommand(); // 7
void DepthOn();             // 43
void DepthOff();            // 44
void SetDepthWrite();       // 197
void SetCullMode();         // 52
void SetColorWrite();       // 81
void SetViewportRect();     // 62
void SetTextureFilter();    // 134
void BindTexture();         // 135
void SelectGrabSet();       // 136
void CopyViewportToSlot();  // 45
void CopyScreenToSlot();    // 60
void SetRenderTarget();     // 182
void SetProjection();       // 184

}  // namespace mg
