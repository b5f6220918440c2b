/*
 * Turns a triangle list into a compact stream of list, strip and quad tokens in one forward pass.
 * Each face either extends the open strip, starts a new one if the following face shares an edge
 * with it, or is stored as a lone triangle. Finished strips go through CloseStrip, which may turn
 * them into quads or join them to the token before. Tokens are gathered in memory and copied out
 * only once the whole stream is known to fit; otherwise the plain list fallback takes over.
 */
#include "mesh/StripTokens.h"

#include "platform/DebugPrint.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kNext[3] = {1, 2, 0};
constexpr int32_t kPrev[3] = {2, 0, 1};

struct Token
{
    uint16_t kind;
    std::vector<uint16_t> indices;
};

// The tokens closed so far; only the last one still grows, so the words of
// the others are kept as a sum.
struct TokenStream
{
    std::vector<Token> tokens;
    size_t wordsBeforeLast = 0;

    Token* Last() { return tokens.empty() ? nullptr : &tokens.back(); }
    void Push(Token token)
    {
        // The token that was last is now final, so its two header words and its indices enter the
        // sum. Growing an earlier token after this would make Words() too small.
        if (!tokens.empty())
            wordsBeforeLast += 2 + tokens.back().indices.size();
        tokens.push_back(std::move(token));
    }
    size_t Words() const
    {
        return tokens.empty() ? 0 : wordsBeforeLast + 2 + tokens.back().indices.size();
    }
};

bool Fits(const std::vector<uint16_t>& token, size_t more)
{
    return token.size() + more <= size_t(kStripTokenMaxIndices);
}

// Joins a strip onto the end of the previous one through degenerate
// triangles, keeping every triangle's winding. False when the result would
// be too long for one token.
bool JoinStrip(std::vector<uint16_t>& previous, const std::vector<uint16_t>& strip)
{
    // The joined strip's first triangle must keep its winding, which depends on whether it starts
    // at an even index. After an even length the two linking indices suffice: a b c d + e f g
    // gives a b c d d e e f g, with the body at index 6. After an odd length a third linking index
    // restores evenness. Strips of 3 or 4 indices save that index by swapping their middle pair, e
    // f g h becoming e g f h; with 5 or more the swap would change the third triangle.
    const bool odd = previous.size() % 2 != 0;
    std::vector<uint16_t> joined = {previous.back(), strip.front()};
    std::vector<uint16_t> body = strip;
    if (odd && body.size() < 5)
        std::swap(body[1], body[2]);
    else if (odd)
        joined.push_back(strip.front());
    joined.insert(joined.end(), body.begin(), body.end());
    if (!Fits(previous, joined.size()))
        return false;
    previous.insert(previous.end(), joined.begin(), joined.end());
    return true;
}

// Closes the strip being built: into a quad, onto the previous strip, or
// as a token of its own.
void CloseStrip(TokenStream& tokens, std::vector<uint16_t>& strip, bool allowQuads, bool joinStrips)
{
    Token* previous = tokens.Last();
    if (allowQuads && strip.size() == 4)
    {
        // Strip order zigzags while a quad runs round its corners, so strip 0 1 2 3 becomes quad 0
        // 1 3 2.
        const std::vector<uint16_t> quad = {strip[0], strip[1], strip[3], strip[2]};
        if (previous && previous->kind == kStripTokenQuads && Fits(previous->indices, 4))
            previous->indices.insert(previous->indices.end(), quad.begin(), quad.end());
        else
            tokens.Push({kStripTokenQuads, quad});
    }
    else if (!(joinStrips && previous && previous->kind == kStripTokenStrip &&
               JoinStrip(previous->indices, strip)))
        tokens.Push({kStripTokenStrip, strip});
    strip.clear();
}

// Every face as a list, split into tokens that each stay within their
// length; false (and a word count of 0) when they do not fit.
bool WriteFallbackLists(int32_t faceCount, const uint16_t* faces, uint16_t* out, int32_t capacity,
                        int32_t* outWords, bool allowLists)
{
    constexpr int32_t kFacesPerToken = kStripTokenMaxIndices / 3;
    // Rounds the token count up: 30000 faces at 21845 per token need 2 tokens and 90000 + 4 words.
    // The size is settled before anything is written to out.
    const int64_t tokens = (int64_t(faceCount) + kFacesPerToken - 1) / kFacesPerToken;
    const int64_t words = 3 * int64_t(faceCount) + 2 * tokens;
    if (!allowLists || words > capacity)
    {
        *outWords = 0;
        return false;
    }
    DebugPrintf("StripifyTokens: Fallback to Indexed Triangle List! Count = %d faces\n", faceCount);
    uint16_t* write = out;
    for (int32_t first = 0; first < faceCount; first += kFacesPerToken)
    {
        const int32_t count = std::min(kFacesPerToken, faceCount - first);
        *write++ = kStripTokenList;
        *write++ = uint16_t(3 * count);
        write = std::copy(faces + 3 * size_t(first), faces + 3 * size_t(first + count), write);
    }
    *outWords = int32_t(words);
    return true;
}
} // namespace

int32_t SharedEdgeCorner(const uint16_t* nextFace, const uint16_t* face)
{
    for (int32_t i = 0; i < 3; ++i)
    {
        // The neighbour must run the edge backwards for both windings to agree. For face 0 1 2 and
        // next face 2 1 3, corner 1 matches: the face has 1 -> 2 and the neighbour 2 -> 1.
        const uint16_t from = face[kNext[i]];
        const uint16_t to = face[i];
        for (int32_t k = 0; k < 3; ++k)
            if (nextFace[k] == from && nextFace[kNext[k]] == to)
                return i;
    }
    return -1;
}

bool StripifyTokens(int32_t faceCount, const uint16_t* faces, uint16_t* out, int32_t capacity,
                    int32_t* outWords, bool allowQuads, bool allowLists, bool joinStrips,
                    bool forceList)
{
    *outWords = 0;
    if (faceCount <= 0)
        return true;
    if (capacity < 2 || forceList)
        return WriteFallbackLists(faceCount, faces, out, capacity, outWords, allowLists);

    TokenStream tokens;
    std::vector<uint16_t> strip; // the strip being built, empty when none
    bool parity = false;
    size_t closedWords = 0;
    for (int32_t f = 0; f < faceCount; ++f)
    {
        const uint16_t* face = faces + 3 * size_t(f);
        const bool last = f == faceCount - 1;
        bool consumed = false;
        // A strip at the index limit takes no more faces; it is closed below and this face is
        // handled as a fresh one.
        if (strip.size() >= 2 && Fits(strip, 1))
        {
            const uint16_t x = strip[strip.size() - 2];
            const uint16_t y = strip.back();
            // Parity is true when the next triangle in the strip is an odd one, whose winding is
            // reversed, so the shared edge must then appear as y -> x instead of x -> y.
            for (int32_t j = 0; j < 3 && !consumed; ++j)
                if (parity ? (face[j] == y && face[kNext[j]] == x)
                           : (face[j] == x && face[kNext[j]] == y))
                {
                    strip.push_back(face[kPrev[j]]);
                    parity = !parity;
                    consumed = true;
                }
        }
        // Closing comes before the lone-face handling, so that tokens.Last() there is the strip
        // just closed and face order is kept.
        if (!strip.empty() && (!consumed || last))
            CloseStrip(tokens, strip, allowQuads, joinStrips);
        if (!consumed)
        {
            Token* previous = tokens.Last();
            const int32_t shared = last ? -1 : SharedEdgeCorner(face + 3, face);
            if (shared >= 0)
            {
                // Rotates the face so the shared edge lies at the end of the strip, where the next
                // face is matched. Faces 0 1 2 and 2 1 3 give 0 1 2, then 0 1 2 3.
                strip = {face[kPrev[shared]], face[shared], face[kNext[shared]]};
                parity = true;
            }
            else if (allowLists)
            {
                if (previous && previous->kind == kStripTokenList && Fits(previous->indices, 3))
                    previous->indices.insert(previous->indices.end(), face, face + 3);
                else
                    tokens.Push({kStripTokenList, {face[0], face[1], face[2]}});
            }
            else if (joinStrips && previous && previous->kind == kStripTokenStrip &&
                     Fits(previous->indices, 5))
            {
                std::vector<uint16_t>& s = previous->indices;
                const bool odd = s.size() % 2 != 0;
                // The third stitch index starts the real triangle, at index size + 2. If that is
                // odd, the last two corners swap to offset the strip's reversal. The values are
                // copied first because the insert may reallocate s.
                const uint16_t stitch[5] = {s.back(), face[0], face[0], odd ? face[2] : face[1],
                                            odd ? face[1] : face[2]};
                s.insert(s.end(), stitch, stitch + 5);
            }
            else
                tokens.Push({kStripTokenStrip, {face[0], face[1], face[2]}});
        }
        // The stream so far, with the header of the token being built
        // unless this was the last face, must fit.
        closedWords = tokens.Words();
        // The open strip is counted as a token of its own, even if closing it later merges it: a
        // closed quad of 6 words and an open strip of 3 indices count as 6 + 5 = 11.
        const size_t open = last ? 0 : 2 + strip.size();
        if (closedWords + open > size_t(capacity))
            return WriteFallbackLists(faceCount, faces, out, capacity, outWords, allowLists);
    }
    uint16_t* write = out;
    for (const Token& token : tokens.tokens)
    {
        *write++ = token.kind;
        *write++ = uint16_t(token.indices.size());
        write = std::copy(token.indices.begin(), token.indices.end(), write);
    }
    *outWords = int32_t(closedWords);
    return true;
}
