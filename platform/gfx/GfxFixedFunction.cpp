#include "platform/gfx/GfxFixedFunction.h"

#include <cstdarg>
#include <cstdio>

namespace platform
{
namespace
{
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

const char* kTransformBlock = R"(layout(std140) uniform TsTransform
{
    mat4 u_Projection;
    mat4 u_TexMatrix[8];
    vec4 u_Viewport;
    vec4 u_DepthRange;
    vec4 u_PixelOffset;
};
)";

const char* kLightingBlock = R"(struct TsLight
{
    vec4 Diffuse;
    vec4 Specular;
    vec4 Ambient;
    vec4 Position;
    vec4 Direction;
    vec4 Params0;
    vec4 Params1;
};
layout(std140) uniform TsLighting
{
    vec4 u_GlobalAmbient;
    TsLight u_Lights[8];
};
)";

const char* kDrawBlock = R"(layout(std140) uniform TsDraw
{
    mat4 u_WorldView;
    mat4 u_NormalMatrix;
    vec4 u_MatDiffuse;
    vec4 u_MatAmbient;
    vec4 u_MatSpecular;
    vec4 u_MatEmissive;
    vec4 u_MatPower;
};
)";

const char* kPixelBlock = R"(layout(std140) uniform TsPixel
{
    vec4 u_TextureFactor;
    vec4 u_FogColor;
    vec4 u_FogParams;
    vec4 u_AlphaRef;
};
)";

// The vector a transform sees for a texture set of `size` floats: the
// component after the last one is 1 and the rest 0, so a 2D set is
// translated by the matrix's third row.
std::string ExpandedSet(uint32_t set, uint32_t size)
{
    switch (size)
    {
    case 1:
        return Format("vec4(a_TexCoord%u.x, 1.0, 0.0, 0.0)", set);
    case 2:
        return Format("vec4(a_TexCoord%u.xy, 1.0, 0.0)", set);
    case 3:
        return Format("vec4(a_TexCoord%u.xyz, 1.0)", set);
    default:
        return Format("a_TexCoord%u", set);
    }
}

std::string MaterialSource(const GfxFfVertexKey& key, uint8_t source, const char* material)
{
    if (key.ColorVertex)
    {
        if (source == uint8_t(GfxMaterialSource::Color1) && key.HasDiffuse)
            return "a_Diffuse";
        if (source == uint8_t(GfxMaterialSource::Color2) && key.HasSpecular)
            return "a_Specular";
    }
    return material;
}

std::string LightCode(const GfxFfVertexKey& key, uint32_t i)
{
    const auto type = GfxLightType(key.LightTypes[i]);
    std::string code = "    {\n";
    if (type == GfxLightType::Directional)
    {
        code += Format("        vec3 L = -u_Lights[%u].Direction.xyz;\n", i);
        code += "        float atten = 1.0;\n";
    }
    else
    {
        code += Format("        vec3 toLight = u_Lights[%u].Position.xyz - eyePos.xyz;\n", i);
        code += "        float dist = length(toLight);\n";
        code += "        vec3 L = toLight / max(dist, 1e-12);\n";
        code += Format("        vec4 p0 = u_Lights[%u].Params0;\n", i);
        code += Format("        vec4 p1 = u_Lights[%u].Params1;\n", i);
        code += "        float atten = dist > p0.x ? 0.0 : 1.0 / max(p0.z + p0.w * dist + p1.x * "
                "dist * "
                "dist, 1e-12);\n";
        if (type == GfxLightType::Spot)
        {
            code += Format("        float rho = dot(-L, u_Lights[%u].Direction.xyz);\n", i);
            code += "        float spot = rho > p1.y ? 1.0 : (rho <= p1.z ? 0.0 : pow(max((rho - "
                    "p1.z) / max(p1.y - p1.z, 1e-12), 0.0), p0.y));\n";
            code += "        atten *= spot;\n";
        }
    }
    code += "        float NdotL = max(dot(normal, L), 0.0);\n";
    code += Format("        lightAmbient += u_Lights[%u].Ambient.rgb * atten;\n", i);
    code += Format("        lightDiffuse += u_Lights[%u].Diffuse.rgb * (NdotL * atten);\n", i);
    if (key.SpecularEnable)
    {
        code += "        if (NdotL > 0.0)\n        {\n";
        code += "            vec3 H = normalize(L + toViewer);\n";
        code +=
            Format("            lightSpecular += u_Lights[%u].Specular.rgb * (pow(max(dot(normal, "
                   "H), 0.0), u_MatPower.x) * atten);\n",
                   i);
        code += "        }\n";
    }
    code += "    }\n";
    return code;
}

// --- Pixel stages --------------------------------------------------------------

bool UsesTexture(const GfxFfPixelStage& stage)
{
    auto arg = [](uint8_t a) { return (a & kGfxArgSelectMask) == kGfxArgTexture; };
    auto opNeedsTexture = [](uint8_t op)
    {
        return op == uint8_t(GfxTextureOp::BlendTextureAlpha) ||
               op == uint8_t(GfxTextureOp::BlendTextureAlphaPM);
    };
    return arg(stage.ColorArg1) || arg(stage.ColorArg2) || arg(stage.ColorArg0) ||
           arg(stage.AlphaArg1) || arg(stage.AlphaArg2) || arg(stage.AlphaArg0) ||
           opNeedsTexture(stage.ColorOp) || opNeedsTexture(stage.AlphaOp);
}

std::string ArgValue(uint8_t arg, uint32_t stage)
{
    std::string base;
    switch (arg & kGfxArgSelectMask)
    {
    case kGfxArgDiffuse:
        base = "v_Diffuse";
        break;
    case kGfxArgCurrent:
        base = "current";
        break;
    case kGfxArgTexture:
        base = Format("tex%u", stage);
        break;
    case kGfxArgSpecular:
        base = "v_Specular";
        break;
    case kGfxArgTemp:
        base = "temp";
        break;
    default: // texture factor (and the per-stage constant, which we do not keep)
        base = "u_TextureFactor";
        break;
    }
    if (arg & kGfxArgAlphaReplicate)
        base = "(" + base + ").aaaa";
    if (arg & kGfxArgComplement)
        base = "(vec4(1.0) - " + base + ")";
    return base;
}

// Expression of an operation on one channel set (".rgb" or ".a").
std::string OpExpression(uint8_t op, const std::string& x, const std::string& y,
                         const std::string& z, uint32_t stage, const char* ch)
{
    const std::string X = "(" + x + ")" + ch;
    const std::string Y = "(" + y + ")" + ch;
    const std::string Z = "(" + z + ")" + ch;
    auto blend = [&](const std::string& factor)
    { return X + " * " + factor + " + " + Y + " * (1.0 - " + factor + ")"; };
    switch (GfxTextureOp(op))
    {
    case GfxTextureOp::SelectArg1:
        return X;
    case GfxTextureOp::SelectArg2:
        return Y;
    case GfxTextureOp::Modulate:
        return X + " * " + Y;
    case GfxTextureOp::Modulate2x:
        return X + " * " + Y + " * 2.0";
    case GfxTextureOp::Modulate4x:
        return X + " * " + Y + " * 4.0";
    case GfxTextureOp::Add:
        return X + " + " + Y;
    case GfxTextureOp::AddSigned:
        return X + " + " + Y + " - 0.5";
    case GfxTextureOp::AddSigned2x:
        return "(" + X + " + " + Y + " - 0.5) * 2.0";
    case GfxTextureOp::Subtract:
        return X + " - " + Y;
    case GfxTextureOp::AddSmooth:
        return X + " + " + Y + " - " + X + " * " + Y;
    case GfxTextureOp::BlendDiffuseAlpha:
        return blend("v_Diffuse.a");
    case GfxTextureOp::BlendTextureAlpha:
        return blend(Format("tex%u.a", stage));
    case GfxTextureOp::BlendFactorAlpha:
        return blend("u_TextureFactor.a");
    case GfxTextureOp::BlendTextureAlphaPM:
        return X + " + " + Y + Format(" * (1.0 - tex%u.a)", stage);
    case GfxTextureOp::BlendCurrentAlpha:
        return blend("previous.a");
    case GfxTextureOp::ModulateAlphaAddColor:
        return X + " + (" + x + ").a * " + Y;
    case GfxTextureOp::ModulateColorAddAlpha:
        return X + " * " + Y + " + (" + x + ").a";
    case GfxTextureOp::ModulateInvAlphaAddColor:
        return "(1.0 - (" + x + ").a) * " + Y + " + " + X;
    case GfxTextureOp::ModulateInvColorAddAlpha:
        return "(1.0 - " + X + ") * " + Y + " + (" + x + ").a";
    case GfxTextureOp::MultiplyAdd:
        return Z + " + " + X + " * " + Y;
    case GfxTextureOp::Lerp:
        return Z + " * " + X + " + (1.0 - " + Z + ") * " + Y;
    default: // pre-modulate and bump mapping have no meaning here
        return X;
    }
}

std::string StageCode(const GfxFfPixelStage& s, uint32_t i)
{
    std::string code = "    {\n        vec4 previous = current;\n        vec4 r;\n";
    if (s.ColorOp == uint8_t(GfxTextureOp::DotProduct3))
    {
        code += "        r = vec4(clamp(4.0 * dot((" + ArgValue(s.ColorArg1, i) + ").rgb - 0.5, (" +
                ArgValue(s.ColorArg2, i) + ").rgb - 0.5), 0.0, 1.0));\n";
    }
    else
    {
        code += "        r.rgb = clamp(" +
                OpExpression(s.ColorOp, ArgValue(s.ColorArg1, i), ArgValue(s.ColorArg2, i),
                             ArgValue(s.ColorArg0, i), i, ".rgb") +
                ", 0.0, 1.0);\n";
        if (s.AlphaOp == uint8_t(GfxTextureOp::Disable) || s.AlphaOp == 0)
        {
            code += "        r.a = current.a;\n";
        }
        else
        {
            uint8_t alphaOp = s.AlphaOp;
            // Operations defined on colours only act as a modulate on alpha.
            if (alphaOp == uint8_t(GfxTextureOp::ModulateAlphaAddColor) ||
                alphaOp == uint8_t(GfxTextureOp::ModulateColorAddAlpha) ||
                alphaOp == uint8_t(GfxTextureOp::ModulateInvAlphaAddColor) ||
                alphaOp == uint8_t(GfxTextureOp::ModulateInvColorAddAlpha) ||
                alphaOp == uint8_t(GfxTextureOp::DotProduct3))
                alphaOp = uint8_t(GfxTextureOp::Modulate);
            code += "        r.a = clamp(" +
                    OpExpression(alphaOp, ArgValue(s.AlphaArg1, i), ArgValue(s.AlphaArg2, i),
                                 ArgValue(s.AlphaArg0, i), i, ".a") +
                    ", 0.0, 1.0);\n";
        }
    }
    code += s.ResultTemp ? "        temp = r;\n" : "        current = r;\n";
    code += "    }\n";
    return code;
}

const char* CompareCode(uint8_t func)
{
    switch (GfxCompare(func))
    {
    case GfxCompare::Never:
        return "false";
    case GfxCompare::Less:
        return "a8 < ref";
    case GfxCompare::Equal:
        return "a8 == ref";
    case GfxCompare::LessEqual:
        return "a8 <= ref";
    case GfxCompare::Greater:
        return "a8 > ref";
    case GfxCompare::NotEqual:
        return "a8 != ref";
    case GfxCompare::GreaterEqual:
        return "a8 >= ref";
    default:
        return "true";
    }
}
} // namespace

std::string CGfxFixedFunction::VertexPrologue()
{
    std::string code = "#version 330 core\n";
    code += kTransformBlock;
    code += "out vec4 v_Diffuse;\nout vec4 v_Specular;\nout vec4 v_Tex[8];\nout float v_Fog;\n"
            "out float v_FogDepth;\n";
    return code;
}

std::string CGfxFixedFunction::VertexEpilogue(const GfxGlslOptions& options)
{
    std::string code = "    pos.xy += u_PixelOffset.xy * pos.w;\n";
    if (options.ManualClipSpace)
        code += "    pos.y = -pos.y;\n    pos.z = pos.z * 2.0 - pos.w;\n";
    code += "    gl_Position = pos;\n";
    return code;
}

std::string CGfxFixedFunction::VertexProgram(const GfxFfVertexKey& key,
                                             const GfxGlslOptions& options)
{
    std::string code = VertexPrologue();
    code += kDrawBlock;
    code += kLightingBlock;
    code += kPixelBlock;
    code += Format("layout(location = %u) in vec4 a_Position;\n", kGfxAttribPosition);
    if (key.HasNormal)
        code += Format("layout(location = %u) in vec3 a_Normal;\n", kGfxAttribNormal);
    if (key.HasDiffuse)
        code += Format("layout(location = %u) in vec4 a_Diffuse;\n", kGfxAttribDiffuse);
    if (key.HasSpecular)
        code += Format("layout(location = %u) in vec4 a_Specular;\n", kGfxAttribSpecular);
    for (uint32_t set = 0; set < 8; ++set)
    {
        if (key.TexSetSize[set])
            code += Format("layout(location = %u) in vec4 a_TexCoord%u;\n",
                           kGfxAttribTexCoord0 + set, set);
    }
    code += "void main()\n{\n";
    code += key.HasDiffuse ? "    vec4 diffuse = a_Diffuse;\n" : "    vec4 diffuse = vec4(1.0);\n";
    code +=
        key.HasSpecular ? "    vec4 specular = a_Specular;\n" : "    vec4 specular = vec4(0.0);\n";
    code += "    vec4 pos;\n    vec3 normal = vec3(0.0);\n    vec4 eyePos = vec4(0.0, 0.0, 0.0, "
            "1.0);\n";
    const std::string vertexFogFromSpecular =
        key.HasSpecular ? "    v_Fog = a_Specular.a;\n" : "    v_Fog = 1.0;\n";
    if (key.PositionT)
    {
        // Screen position x, y in pixels, z in 0..1, and 1/w: back to clip space.
        code += "    float w = a_Position.w > 0.0 ? 1.0 / a_Position.w : 1.0;\n";
        code += "    pos.x = ((a_Position.x - u_Viewport.x) / u_Viewport.z * 2.0 - 1.0) * w;\n";
        code += "    pos.y = (1.0 - (a_Position.y - u_Viewport.y) / u_Viewport.w * 2.0) * w;\n";
        code += "    pos.z = (u_DepthRange.z > 0.0 ? (a_Position.z - u_DepthRange.x) * "
                "u_DepthRange.z : a_Position.z) * w;\n";
        code += "    pos.w = w;\n";
        code += "    v_Diffuse = diffuse;\n    v_Specular = specular;\n";
        code += vertexFogFromSpecular;
        code += "    v_FogDepth = w;\n";
    }
    else
    {
        code += "    eyePos = u_WorldView * vec4(a_Position.xyz, 1.0);\n";
        code += "    pos = u_Projection * eyePos;\n";
        if (key.HasNormal)
        {
            code += "    normal = mat3(u_NormalMatrix) * a_Normal;\n";
            if (key.NormalizeNormals)
                code += "    normal = dot(normal, normal) > 0.0 ? normalize(normal) : normal;\n";
        }
        code += key.LocalViewer ? "    vec3 toViewer = -normalize(eyePos.xyz);\n"
                                : "    vec3 toViewer = vec3(0.0, 0.0, -1.0);\n";
        if (key.Lighting)
        {
            code += "    vec3 lightAmbient = vec3(0.0);\n    vec3 lightDiffuse = vec3(0.0);\n"
                    "    vec3 lightSpecular = vec3(0.0);\n";
            for (uint32_t i = 0; i < kGfxMaxActiveLights; ++i)
            {
                if (key.LightTypes[i])
                    code += LightCode(key, i);
            }
            code +=
                "    vec4 matDiffuse = " + MaterialSource(key, key.DiffuseSource, "u_MatDiffuse") +
                ";\n";
            code +=
                "    vec4 matAmbient = " + MaterialSource(key, key.AmbientSource, "u_MatAmbient") +
                ";\n";
            code += "    vec4 matSpecular = " +
                    MaterialSource(key, key.SpecularSource, "u_MatSpecular") + ";\n";
            code += "    vec4 matEmissive = " +
                    MaterialSource(key, key.EmissiveSource, "u_MatEmissive") + ";\n";
            code += "    v_Diffuse = clamp(vec4(matEmissive.rgb + matAmbient.rgb * "
                    "(u_GlobalAmbient.rgb + lightAmbient) + matDiffuse.rgb * lightDiffuse, "
                    "matDiffuse.a), 0.0, 1.0);\n";
            code += key.SpecularEnable
                        ? "    v_Specular = clamp(vec4(matSpecular.rgb * lightSpecular, "
                          "matSpecular.a), 0.0, 1.0);\n"
                        : "    v_Specular = vec4(0.0);\n";
        }
        else
        {
            code += "    v_Diffuse = diffuse;\n    v_Specular = specular;\n";
        }
        if (key.FogVertexMode)
        {
            code += key.RangeFog ? "    float fogDistance = length(eyePos.xyz);\n"
                                 : "    float fogDistance = abs(eyePos.z);\n";
            switch (GfxFogMode(key.FogVertexMode))
            {
            case GfxFogMode::Exp:
                code += "    v_Fog = exp(-u_FogParams.z * fogDistance);\n";
                break;
            case GfxFogMode::Exp2:
                code += "    v_Fog = exp(-(u_FogParams.z * fogDistance) * (u_FogParams.z * "
                        "fogDistance));\n";
                break;
            default:
                code += "    v_Fog = (u_FogParams.y - fogDistance) * u_FogParams.w;\n";
                break;
            }
            code += "    v_Fog = clamp(v_Fog, 0.0, 1.0);\n";
        }
        else
        {
            code += vertexFogFromSpecular;
        }
        code += "    v_FogDepth = eyePos.z;\n";
    }
    for (uint32_t stage = 0; stage < 8; ++stage)
    {
        if (stage >= key.StageCount)
        {
            code += Format("    v_Tex[%u] = vec4(0.0);\n", stage);
            continue;
        }
        const uint32_t set = key.TexCoordIndex[stage] & 7;
        const uint32_t gen = key.TexCoordIndex[stage] >> 4;
        const uint32_t count = key.TexTransform[stage] & 7;
        std::string source;
        switch (gen)
        {
        case 1:
            source = "vec4(normal, 1.0)";
            break;
        case 2:
            source = "vec4(eyePos.xyz, 1.0)";
            break;
        case 3:
        case 4:
            source = key.LocalViewer ? "vec4(reflect(normalize(eyePos.xyz), normal), 1.0)"
                                     : "vec4(reflect(vec3(0.0, 0.0, 1.0), normal), 1.0)";
            break;
        default:
            if (!key.TexSetSize[set])
                source = "vec4(0.0, 0.0, 0.0, 1.0)";
            else if (count)
                source = ExpandedSet(set, key.TexSetSize[set]);
            else
                source = Format("a_TexCoord%u", set);
            break;
        }
        if (count)
            code += Format("    v_Tex[%u] = u_TexMatrix[%u] * %s;\n", stage, stage, source.c_str());
        else
            code += Format("    v_Tex[%u] = %s;\n", stage, source.c_str());
    }
    code += VertexEpilogue(options);
    code += "}\n";
    return code;
}

std::string CGfxFixedFunction::PixelProgram(const GfxFfPixelKey& key)
{
    std::string code = "#version 330 core\n";
    code += kPixelBlock;
    code += "in vec4 v_Diffuse;\nin vec4 v_Specular;\nin vec4 v_Tex[8];\nin float v_Fog;\n"
            "in float v_FogDepth;\nout vec4 o_Color;\n";
    for (uint32_t i = 0; i < key.StageCount; ++i)
    {
        const GfxFfPixelStage& s = key.Stages[i];
        if (s.TextureKind && UsesTexture(s))
            code += Format("uniform %s s_Tex%u;\n",
                           s.TextureKind == 2 ? "samplerCube" : "sampler2D", i);
    }
    code += "void main()\n{\n    vec4 current = v_Diffuse;\n    vec4 temp = vec4(0.0);\n";
    for (uint32_t i = 0; i < key.StageCount; ++i)
    {
        const GfxFfPixelStage& s = key.Stages[i];
        if (!UsesTexture(s))
            continue;
        if (!s.TextureKind)
        {
            // A stage without a texture reads opaque white.
            code += Format("    vec4 tex%u = vec4(1.0);\n", i);
            continue;
        }
        std::string coords;
        if (s.TextureKind == 2)
            coords = s.Projected ? Format("v_Tex[%u].xyz / v_Tex[%u].w", i, i)
                                 : Format("v_Tex[%u].xyz", i);
        else
            coords = s.Projected ? Format("v_Tex[%u].xy / v_Tex[%u][%u]", i, i, s.Projected - 1)
                                 : Format("v_Tex[%u].xy", i);
        code += Format("    vec4 tex%u = texture(s_Tex%u, %s);\n", i, i, coords.c_str());
    }
    for (uint32_t i = 0; i < key.StageCount; ++i)
        code += StageCode(key.Stages[i], i);
    code += "    vec4 color = current;\n";
    if (key.SpecularAdd)
        code += "    color.rgb = min(color.rgb + v_Specular.rgb, vec3(1.0));\n";
    if (key.AlphaFunc && key.AlphaFunc != uint8_t(GfxCompare::Always))
    {
        code += "    float a8 = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        code += "    float ref = u_AlphaRef.x;\n";
        code += Format("    if (!(%s))\n        discard;\n", CompareCode(key.AlphaFunc));
    }
    if (key.Fog)
    {
        switch (key.Fog)
        {
        case 1:
            code += "    float fog = v_Fog;\n";
            break;
        case 2:
            code += "    float fog = exp(-u_FogParams.z * v_FogDepth);\n";
            break;
        case 3:
            code += "    float fog = exp(-(u_FogParams.z * v_FogDepth) * (u_FogParams.z * "
                    "v_FogDepth));\n";
            break;
        default:
            code += "    float fog = (u_FogParams.y - v_FogDepth) * u_FogParams.w;\n";
            break;
        }
        code += "    color.rgb = mix(u_FogColor.rgb, color.rgb, clamp(fog, 0.0, 1.0));\n";
    }
    code += "    o_Color = color;\n}\n";
    return code;
}

} // namespace platform
