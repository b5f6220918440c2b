// The shared text files' own entries: every game's name, description,
// rules, results lines, offer line and tune. A game's builder may replace its
// entries; the generator writes the files after every builder ran.
#include "tools/datagen/DataGen.h"

#include <cstdio>
#include <span>
#include <string>

namespace datagen
{
namespace
{
// One game's texts. The table below fills the fields by position and they all have the same type,
// so two strings in the wrong order still compile and simply show up in the wrong place on the
// screen.
struct GameText
{
    // Also what GameTitle answers, and the opening of each of the game's results lines, where ": "
    // and the line's words follow it.
    const char* name;  // shown on the case selection and the results
    const char* desc;  // one line under the name (under 128 characters)
    // Written as one run of text. A break is typed "\\n" in the source, which puts a backslash and
    // an n into the text, not a line feed, so an entry stays on one line of its ini file.
    const char* rules; // the instructions popup
    // The leading "- " of each bullet is part of the text; nothing here adds it. Four bullets need
    // three "\\n" pairs between them, which use up 6 of the characters allowed.
    const char* bullets;
    // Not measured by TextsFit, so a long line here does not stop the build.
    const char* offer; // the banker's line when he buys the game out
};

// By game type - 1, as kGameNameKeys. The rules fill the popup's wrapped
// field, the bullets its field of short lines (one bullet a line); the
// popup reads each from a buffer of 512 characters, "\n" pairs included.
constexpr GameText kGames[20] = {
    {"Piece of the Pie",
     "Spin the wheel for the money on its slices, but a bust slice takes it all.",
     "Click Spin to turn the wheel: the slice under the pointer when it stops adds its money to "
     "your winnings. Each round has a few spins (Spins Left). A BUST slice ends the game and "
     "takes all your winnings.\\nAfter each round the Banker offers to buy you out. Take Offer "
     "ends the game with his money; Play On starts the next round, and more busts join the "
     "wheel. Six rounds in all.",
     "- Spin: the slice you land on pays\\n- BUST: game over, you lose it all\\n- Take Offer: "
     "leave with the Banker's money\\n- Play On: next round, more busts",
     "The wheel is still spinning. Take my money now?"},
    {"Follow the Leader", "Take tile after tile, but never one whose arrow points at a taken tile.",
     "Click any tile to start. Each next tile must touch the one you took last (any of its eight "
     "neighbours). Every tile you take pays money, unless its arrow "
     "points at a tile already taken: that is a bust, which ends the game and takes all your "
     "winnings. After every three tiles the arrows turn. The meter lights a lamp for each tile "
     "the round needs, and each tile you take puts one out: put them all out to win the round. "
     "Six rounds.",
     "- Start anywhere, then take a neighbour\\n- Every safe tile pays money\\n- Arrow at a "
     "taken tile: bust, game over\\n- The arrows turn after every three tiles",
     "The road ahead is long. Would you rather take this?"},
    {"Trying Times",
     "Open cases that multiply, add to or take from your money; a third strike loses it all.",
     "Each level starts you at $1,000. Click a case: it draws a square of the board and does "
     "what it shows: x2, x3, /2, add or take $1,000, $2,000 or $5,000 (never below $0), a "
     "SHUFFLE that adds a strike to the board, or a STRIKE. After every five cases the Banker "
     "offers money: take it and the level ends with it, the game goes on; refuse and open more. "
     "A level ends after 20 cases. A third strike ends the game and takes all your winnings.",
     "- Each case changes your Total\\n- A taken offer ends the level\\n- Three "
     "strikes: game over, you lose it all\\n- Six levels, each from $1,000",
     "Times are trying. Let me make them easier."},
    {"Dropping Dollars",
     "Drop digits and dollar signs; a $ with digits of its colour after it pays.",
     "Each column offers a piece at its top: a $ or a digit. Click a column to drop its piece; "
     "it falls onto the pile. When a $ has digits of its own colour right after it in a row, "
     "they pay: $ 4 7 pays $47, and they leave the board. Reach the level's goal to win the "
     "level. When no column has room for another piece, the game is over and you lose all your "
     "winnings. Six levels, goals from $1,000 to $1,000,000.",
     "- Click a column to drop its piece\\n- $ then digits of one colour pay\\n- Reach the goal "
     "to clear the level\\n- No room left: game over",
     "Before it all drops away..."},
    {"Key to Success", "Find every key of each colour in a row to open the vault's six locks.",
     "The vault has six locks, one for each key colour. Click keys to turn them over, one colour "
     "at a time: find every key of that colour in a row. A key of another colour is a miss, and "
     "the keys of your run turn back. A colour found whole opens its lock; all six open the "
     "vault. The more time left on the clock, the bigger the prize, and the seconds left carry "
     "over to the next round. When the clock runs out the game is over and you lose it all.",
     "- Turn the keys of one colour in a row\\n- Other colour: a miss, the run turns back\\n- "
     "Six locks open the vault\\n- Clock at zero: game over",
     "Why search for a key? Take the cash."},
    {"Perfect Path", "Uncover the safe squares; what they pay tells you how near the busts are.",
     "Click a covered square to open it. A safe square shows what it pays: $25 far from any "
     "bust, $50 two steps from one, and $100 to $300 next to one or more busts, so the amounts "
     "tell you where the busts hide. Open every safe square to win the round. Open a BUST and "
     "the game is over: you lose all your winnings. Six rounds, with more busts each round.",
     "- Safe squares pay $25 to $300\\n- The more it pays, the nearer a bust\\n- BUST: game "
     "over, you lose it all\\n- Open every safe square to win",
     "Every path has an end. Here is mine."},
    {"Lucky Shuffle", "Slide cases into the empty cells to put equal values side by side.",
     "The cases show their values, then close. Two cells of the board are empty. Click an arrow "
     "beside a row or column: in that line, the case behind an empty cell (as the arrow points) "
     "slides one cell into it; the rest of the line stays. When two equal values end up side by "
     "side, they open and pay. Two STRIKE cases side by side give a strike, and the third "
     "strike ends the game; two BUST cases end it at once. Losing takes all your winnings. "
     "Reach the Cash Goal to win the round.",
     "- An arrow slides one case into an empty cell\\n- Equal values side by side pay\\n- Two "
     "STRIKE cases: a strike, three lose\\n- Two BUST cases: game over",
     "Shuffle no more. Deal?"},
    {"The Grass Is Greener",
     "Keep each case's money or give it to the Banker, and finish ahead of him.",
     "You race the Banker, who may start ahead. Click a case to open it, then Keep its money or "
     "Give it to the Banker. Either way the other side also gets a random closed case. After "
     "twelve choices the closed cases open and their money goes to their owners. End with more "
     "money than the Banker to win the round; a tie or less ends the game and takes all your "
     "winnings. Six rounds.",
     "- Keep: the money is yours\\n- Give: the money goes to the Banker\\n- The other side "
     "gets a closed case\\n- More than the Banker wins",
     "My side is greener. Want some?"},
    {"Last One Standing",
     "Take runs of cases in turn with the Banker; whoever takes the last case loses.",
     "You and the Banker take turns removing cases. Click a case to select it, move the pointer "
     "along its row or column to select a run of cases next to each other, then click again to "
     "take them (right-click cancels). The money on the cases you take is yours. Whoever takes "
     "the last case loses: take it and the game is over and you lose all your winnings; leave "
     "it to the Banker and you win the round. Six rounds.",
     "- Click a case, move along the line\\n- Click again to take the run\\n- The cases you take "
     "are your money\\n- Never take the last case",
     "Stand down now and take this."},
    {"The Banker's Square",
     "Draw lines between dots in turn with the Banker; close more boxes than he does.",
     "You and the Banker take turns drawing a line between two neighbouring dots: click the gap "
     "between them. Drawing the fourth side of a box makes the box yours and gives you another "
     "turn. When every box is taken, the side with more boxes wins the round; each of your "
     "boxes pays money, and a tie pays too. If the Banker has more boxes, the game is over and "
     "you lose all your winnings. Six rounds, on bigger boards.",
     "- Click between two dots to draw a line\\n- Close a box: it is yours, go again\\n- More "
     "boxes than the Banker wins",
     "Square up with me right now."},
    {"High or Low",
     "Call whether the next case holds more or less; a third wrong call loses it all.",
     "Click a case to open it. Then click another case and call it: Higher if it holds more than "
     "the open one, Lower if less. The board lists the values. Each right call wins $25,000, and "
     "the new case becomes the open one. A wrong call is a strike; the third strike ends the "
     "game and takes all your winnings. After every four calls the Banker offers to buy you "
     "out: taking it ends the game with his money.",
     "- Right call: $25,000\\n- Wrong call: a strike\\n- Three strikes: game over, you lose "
     "it all\\n- An offer after every four calls",
     "High or low, this offer stands."},
    {"A to Z", "Buy letters, then solve the phrase by typing it.",
     "Click letters to buy them; pointing at one shows its price. A letter in the phrase shows "
     "wherever it stands; a letter not in it is a strike and lights a letter of BANKER. Six "
     "strikes end the game. When you know the phrase, click Solve, type the phrase and press "
     "Enter (or Submit). Right: the cash you have left is your prize. Wrong: the game is over "
     "and you lose all your winnings. Six rounds.",
     "- Buy letters with your cash\\n- Missing letter: a strike, six lose\\n- Solve, then type "
     "the phrase and press Enter\\n- The cash left is your prize",
     "Spell it out: I will pay you now."},
    {"Weight and See", "Put gold bars on the scale until they balance a hidden gold case.",
     "The scale weighs your gold bars against a hidden gold case. Click a bar to put it on the "
     "pan, the stack at the right (six at most); click a bar in the stack to take it off. Every "
     "move uses one guess. The reading above the beam compares the pan with the case: Much "
     "Lighter (as the empty pan reads at the start), Lighter, Heavy or Much Heavier. Make the "
     "pan weigh exactly what the case weighs to win the money in it. Out of guesses, the game "
     "is over and you lose all your winnings. Six rounds.",
     "- Click a bar: onto the pan or off it\\n- Every move uses a guess\\n- Balance the scale "
     "to win the case\\n- No guesses left: game over",
     "No need to weigh it up."},
    {"Rollquist", "Roll colour dice and fill the score card; no fit after three rolls is a bust.",
     "Click Roll to roll the dice, up to three times a turn; after a roll, click Hold under a "
     "die to keep it out of the next roll. Only held dice score: the third roll holds them all; "
     "to score sooner, hold all five. The score card cells your held dice fit turn green: click "
     "one to score it, once a game. WILD is any colour, a Banker die ($) nothing; both hold "
     "themselves. 20 turns, with the Banker's offers after turns 4, 8, 12 and 16. No cell fits "
     "after the third roll: bust, you lose it all.",
     "- Roll up to three times, Hold to keep\\n- Hold all five to score before roll three\\n- "
     "Score one card cell each turn\\n- Wild: any colour; Banker: nothing\\n- No cell fits: "
     "bust, game over",
     "The dice are cold. Take a sure thing."},
    {"Trail Blazer", "Place bridges to join your two edges before the Banker joins his.",
     "The pegs are fixed. Click between two blue pegs to place a blue bridge; you and the "
     "Banker place one bridge in turn. Join the top edge to the bottom edge with your bridges "
     "to win the round. The Banker places red bridges to join the left and right edges. "
     "Bridges cannot cross. Each of your bridges pays $100. If the Banker joins his edges "
     "first, the game is over and you lose all your winnings. Six rounds.",
     "- Click between two blue pegs\\n- Join the top and the bottom to win\\n- Bridges cannot "
     "cross\\n- Banker joins first: game over",
     "Blaze a trail to my money."},
    {"Hunting for Dollars",
     "Uncover the hidden amounts, a $ and its digits; beware the Banker's tiles.",
     "Amounts hide in the grid as lines of tiles: a $ then its digits, left to right or top to "
     "bottom ($ 5 0 is $50). Click a blue tile to uncover it. An empty grey tile uses a guess; "
     "the tiles of an amount do not. Uncover every tile of an amount to find it (it turns gold); "
     "find all of them to win the Cash Goal. A red Banker tile is a strike and the third ends "
     "the game; so does running out of guesses. Losing takes all your winnings.",
     "- A $ then digits is an amount: $ 5 0\\n- Empty tile: one guess used\\n- Banker tile: a "
     "strike, three lose\\n- Find every amount to win",
     "The hunt is over if you like."},
    {"Cross Connect",
     "Steer your snake over the cash to the exit while the Banker's snake chases you.",
     "Your snake starts at the left. Click a blinking square next to its head, or press an "
     "arrow key, to move one step; each square you enter pays its cash. After each step the "
     "Banker's "
     "snake moves and grows, chasing you. Collect the Cash Goal, then move onto the yellow exit on "
     "the right edge to win the round. If your head has no free square to move to, the game is "
     "over and you lose all your winnings. Six rounds.",
     "- Click a blinking square or an arrow key\\n- Each square pays its cash\\n- Reach the "
     "Cash Goal, then the exit\\n- Boxed in: game over",
     "Connect with me instead."},
    {"Moving Forward", "Open squares along the paths they show; dead ends are strikes.",
     "Click any covered square to open it: it shows a piece of path and pays the value for the "
     "next square, which grows as you go. If the path's ends point along a line to covered "
     "squares, your next pick must be one of them (they are marked). If they point to none, it is "
     "a strike and you may pick any square. Open every square to win the round. The third "
     "strike ends the game and takes all your winnings. Six rounds.",
     "- Each square pays the value shown\\n- Next pick: a marked square on the path\\n- Dead end: "
     "a strike\\n- Three strikes: game over",
     "Move forward with this offer."},
    {"Pyramid Scheme", "Build a pyramid of numbers, each at least as large as the two below it.",
     "Each turn, click the number of panels asked for, then click one of them to place its "
     "number on the blinking brick. The pyramid fills from the bottom up; a brick above the "
     "bottom row needs a number at least as large as both numbers below it. A number that does "
     "not fit is refused at no cost. Each number placed adds that many dollars. If none of "
     "your picks fits, the game is over and you lose all your winnings. Fill the pyramid to win "
     "the level.",
     "- Pick panels, then place one number\\n- At least both numbers below it\\n- No pick fits: "
     "game over\\n- Fill the pyramid to win",
     "Every scheme falls. Take mine."},
    {"Money Market",
     "Bid against the Banker for cases and finish with at least as much cash as he has.",
     "You and the Banker bid for three cases at a time, nine auctions in all. On your turn, set "
     "your bid with the slider (or - and +) and click Place Bid, or click Don't Bid. Each bid "
     "must beat the last. The higher bidder pays the bid and gets the money in the three cases; "
     "the board shows the values still to come. At the end, or once the lead can no longer "
     "change, you win your cash if you have as much as the Banker or more; with less the game "
     "is lost.",
     "- The slider sets your bid\\n- Place Bid, or pass with Don't Bid\\n- The higher bid wins "
     "the three cases\\n- End with at least the Banker's cash",
     "The market is closed. Sell to me."},
};

// Written as a constexpr loop so that the length can be taken while compiling, for the
// static_assert below. The text must not be null: reading one during that evaluation is a compile
// error.
constexpr size_t TextLength(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0')
        ++n;
    // The ending zero is not counted, and a "\\n" pair counts as two: "a\\nb" has length 4.
    return n;
}

// The popup and the case selection read their texts into buffers of 512
// and 128 characters: a longer text would be cut short.
constexpr bool TextsFit()
{
    // The limits are one below the buffer sizes, which leaves room for the ending zero: rules of
    // 511 characters pass and 512 fail. A table with fewer than 20 entries fails to compile here
    // too, because its last entries would hold null pointers that TextLength cannot read.
    for (const GameText& game : kGames)
        if (TextLength(game.rules) > 511 || TextLength(game.bullets) > 511 ||
            TextLength(game.desc) > 127)
            return false;
    return true;
}
// Stops the build without saying which game is at fault, so look at the entry edited last. It
// covers the table above only: an entry that a game's builder sets in its place is not measured by
// it.
static_assert(TextsFit(), "a game's text is longer than its reader's buffer");

// A results line: the game's "_Round%d" key's number and its words. The
// results read the key of the round index + 1, or the nearest below it.
struct ResultLine
{
    // Becomes the number at the end of the key, so {3, ...} for the key "Pie" is written as
    // "Pie_Round3". It is the round index + 1, which is not the number of rounds won in every
    // game.
    int n;
    // Holds only the words after the game's name; SetSharedDefaults puts the name and ": " before
    // them.
    const char* text;
};

// A game of six rounds wins round n with its round index at n - 1.
constexpr ResultLine kRoundResults[] = {
    {1, "You cleared the first round."}, {2, "Two rounds behind you."},
    {3, "Halfway through the game."},    {4, "Four rounds done."},
    {5, "Only one round to go."},        {6, "Every round cleared!"},
};
// Pie counts its round up before the Banker's offer: a game won after n
// rounds reads key n + 1.
constexpr ResultLine kPieResults[] = {
    {2, "You cleared the first round."}, {3, "Two rounds behind you."},
    {4, "Halfway through the game."},    {5, "Four rounds done."},
    {6, "Only one round to go."},        {7, "Every round cleared!"},
};
// Rollquist's one round counts turns: its offers come with the counter at
// 3, 7, 11 and 15 (after turns 4, 8, 12 and 16), its end at 20.
constexpr ResultLine kRollquistResults[] = {
    {4, "Four turns played."},     {8, "Eight turns played."},       {12, "Twelve turns played."},
    {16, "Sixteen turns played."}, {21, "All twenty turns played!"},
};
// High or Low and Money Market are one round long.
constexpr ResultLine kOneRoundResults[] = {{1, "Well played!"}};

// Picks a game's results lines by its key from kGameNameKeys, not by the title shown to the
// player. The span points into the constant tables above, which last as long as the program, so
// the caller may keep it. Its length comes from the table, so a line added to a table is written
// without a change elsewhere.
std::span<const ResultLine> ResultLines(const std::string& key)
{
    // The comparisons are exact. If a key is renamed in kGameNameKeys but not here, the game drops
    // to the six-round lines at the end with no error, and its results then read words meant for
    // other rounds.
    if (key == "Pie")
        return kPieResults;
    // The gaps between these numbers rely on the reader taking the nearest key below. An offer
    // taken after turn 8 comes with the counter at 7 and reads key 8, while a counter of 9 would
    // ask for key 10 and fall back to 8 as well.
    if (key == "Dice")
        return kRollquistResults;
    // A single line with key 1 is enough, since any higher number falls back to it.
    if (key == "HighLow" || key == "MoneyMarket")
        return kOneRoundResults;
    // The common case, which also catches a key that none of the tests above knows. A new game
    // whose counter does not run like a six-round game's needs its own table and a test before
    // this line.
    return kRoundResults;
}
} // namespace

// Gives the title for a game's index, which is its type - 1: 0 gives "Piece of the Pie" and 19
// gives "Money Market". The text is a constant that the caller must not free. It comes from the
// table, so it does not follow a name that a builder has put into the shared entries.
const char* GameTitle(size_t index)
{
    // An index past the end gives an empty text, not null, so the result can go straight into a
    // std::string. A negative number turned into size_t becomes a huge one and ends up here too.
    return index < std::size(kGames) ? kGames[index].name : "";
}

// Enters the default texts into the set, each under its file, section and key; no file is written
// here. It has to run before the games' builders, so that what they enter replaces these defaults
// and not the other way round. The files do not number the games alike: some count from 0, some
// from 1, and some use the game's key, so take care which of n, type and key goes where.
void SetSharedDefaults(CDataSet& set)
{
    const std::string gameinfo = "data/ui/shell/briefcaseselect/gameinfo.ini";
    // The same index reads kGames and kGameNameKeys, so both must list the games in the same
    // order. Moving an entry in one alone would file a game's rules under another game's key.
    for (int i = 0; i < 20; ++i)
    {
        const GameText& game = kGames[i];
        const std::string key = kGameNameKeys[i];
        // Counts from 0, for the names, descriptions and offer lines: the first game has
        // "gameName0", "GameDesc0" and "offertext0", the last "gameName19" and so on.
        const std::string n = std::to_string(i);
        // Counts from 1 as the game types do, and is used for the tune list alone: "gameTune1" to
        // "gameTune20".
        const std::string type = std::to_string(i + 1);
        char tune[32];
        // The tune's number is padded to two digits although its key's is not: the first game gets
        // "gameTune1" with the value "game_tune_01", the last "gameTune20" with "game_tune_20". At
        // 12 characters and the ending zero, the name fits the buffer well.
        std::snprintf(tune, sizeof(tune), "game_tune_%02d", i + 1);
        set.SetSharedEntry("data/sounds/gametunes.ini", "TuneList", "gameTune" + type, tune);
        set.SetSharedEntry(gameinfo, "GameData", "gameName" + n, game.name);
        // This key starts with a capital and "gameName" above does not, so the two cannot be made
        // from one shared stem.
        set.SetSharedEntry(gameinfo, "GameData", "GameDesc" + n, game.desc);
        // The rules and the bullets share the section "GameRules" and the same key, so only the
        // file's path keeps them apart. With the same path in both calls, the two texts would
        // compete for one entry.
        set.SetSharedEntry("data/ui/gamerules.ini", "GameRules", key, game.rules);
        set.SetSharedEntry("data/ui/bulletpoints.ini", "GameRules", key, game.bullets);
        // The section is called "GameRules" here as well, but the key is the number from 0 and not
        // the game's key.
        set.SetSharedEntry("data/ui/popups/qdr_popup/qdr_popup.ini", "GameRules", "offertext" + n,
                           game.offer);
        // Writes one entry for each line of the game's table. For the key "HighLow" that is a
        // single one, "HighLow_Round1" with "High or Low: Well played!"; for "Pie" the keys run
        // from "Pie_Round2" to "Pie_Round7", with no "Pie_Round1".
        for (const ResultLine& line : ResultLines(key))
            set.SetSharedEntry("data/ui/results.ini", "ResultsText",
                               key + "_Round" + std::to_string(line.n),
                               std::string(game.name) + ": " + line.text);
    }
    const std::string buttons = "data/ui/shell/mainscreen/buttondescriptions.ini";
    // The order is the buttons' numbering, as the place in this list + 1 makes the key: the first
    // text goes to "but1" and the last to "but10". Putting a text in the middle shifts the ones
    // after it to other buttons. The size here and the loop's bound below must change together,
    // and a size larger than the list would leave null pointers at its end.
    const char* const descriptions[10] = {
        "Play a tournament of mini-games against the Banker.",
        "Practise any mini-game on its own.",
        "Set the sound volumes and the mouse cursor, reset the high scores or update the game.",
        "See who made this game.",
        "Leave the game.",
        "Go back to the main menu.",
        "A short tournament of five games.",
        "A medium tournament of eight games.",
        "A long tournament of thirteen games.",
        "See the best scores so far.",
    };
    for (int i = 0; i < 10; ++i)
        set.SetSharedEntry(buttons, "desc", "but" + std::to_string(i + 1), descriptions[i]);
    // Stands outside the numbered keys, as it belongs to no button: its words ask the player to
    // point at one.
    set.SetSharedEntry(buttons, "desc", "defaulttext", "Point at a button to learn what it does.");
}

} // namespace datagen
