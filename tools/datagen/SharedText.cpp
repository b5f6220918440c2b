// The shared text files' own entries: every game's name, description,
// rules, results lines, offer line and tune. A game's builder may replace its
// entries; the generator writes the files after every builder ran.
#include "tools/datagen/DataGen.h"

#include <cstdio>
#include <string>

namespace datagen
{
namespace
{
struct GameText
{
    const char* name;  // shown on the case selection and the results
    const char* desc;  // one line under the name (under 128 characters)
    const char* rules; // the instructions popup
    const char* bullets;
    const char* offer; // the banker's line when he buys the game out
};

// By game type - 1, as kGameNameKeys.
const GameText kGames[20] = {
    {"Piece of the Pie", "Spin the wheel and keep the slices you land on.",
     "Spin the wheel to collect the money on each slice.\\nAvoid the bust slices: one takes "
     "your round.",
     "- Each spin adds a slice\\n- Busts end the round\\n- More busts join every round",
     "The wheel is still spinning. Take my money now?"},
    {"Follow the Leader", "Pick a path through the board one arrow at a time.",
     "Choose the arrows that lead to the goal.\\nEach wrong pick costs a guess.",
     "- Follow the arrows\\n- Watch your guesses\\n- Reach the target to win",
     "The road ahead is long. Would you rather take this?"},
    {"Trying Times", "Open cases that multiply, add to or take from your money.",
     "Open cases one by one. Each one changes your total.\\nThree strikes end the round.",
     "- Multiply, add or lose\\n- Reach the goal\\n- Beware the strikes",
     "Times are trying. Let me make them easier."},
    {"Dropping Dollars", "Catch the falling digits to build the biggest number.",
     "Digits fall into place one after another.\\nStop when the amount is high enough.",
     "- Pick your digits\\n- Build the amount\\n- Beat the goal", "Before it all drops away..."},
    {"Key to Success", "Find the key that opens the vault before time runs out.",
     "Try keys on the keypad until one opens the vault.\\nThe clock never stops.",
     "- Pick a key\\n- Beat the clock\\n- Open the vault", "Why search for a key? Take the cash."},
    {"Perfect Path", "Uncover a path of money across the grid.",
     "Uncover squares that join into a path.\\nA blank square ends the round.",
     "- Uncover squares\\n- Build a path\\n- Avoid the blanks",
     "Every path has an end. Here is mine."},
    {"Lucky Shuffle", "Match the values hidden under shuffled lids.",
     "Open two lids at a time and find matching values.\\nMisses count as strikes.",
     "- Open two lids\\n- Find the pairs\\n- Count your moves", "Shuffle no more. Deal?"},
    {"The Grass Is Greener", "Keep your cases or swap them with the Banker's.",
     "Choose cases, then decide whether to keep them or give them away.",
     "- Pick a case\\n- Keep or give\\n- Finish ahead", "My side is greener. Want some?"},
    {"Last One Standing", "Take turns removing squares; do not take the last.",
     "You and the Banker remove squares in turn.\\nWhoever is left with the last one loses.",
     "- Take a run\\n- Plan ahead\\n- Leave the last to him", "Stand down now and take this."},
    {"The Banker's Square", "Close boxes by drawing lines before the Banker does.",
     "Draw one line a turn. Closing a box scores it and earns another turn.",
     "- Draw a line\\n- Close a box\\n- Outscore the Banker", "Square up with me right now."},
    {"High or Low", "Guess whether the next case holds more or less.",
     "Choose a case, then guess if the next one is higher or lower.\\nThree wrong guesses end "
     "the game.",
     "- Higher or lower\\n- Three strikes\\n- Bank as you go", "High or low, this offer stands."},
    {"A to Z", "Buy letters to solve the hidden phrase.",
     "Buy letters to reveal the phrase, then solve it.\\nEvery letter has a price.",
     "- Buy letters\\n- Solve the phrase\\n- Keep your cash", "Spell it out: I will pay you now."},
    {"Weight and See", "Weigh the cases to find the heavy ones.",
     "Put cases on the scales and compare them.\\nFind the right one with few weighings.",
     "- Weigh two sides\\n- Compare\\n- Choose well", "No need to weigh it up."},
    {"Rollquist", "Roll the dice and fill the score card.",
     "Roll up to three times a turn, hold the dice you like and score a line of the card.",
     "- Roll three times\\n- Hold dice\\n- Fill the card", "The dice are cold. Take a sure thing."},
    {"Trail Blazer", "Join your side of the board before the Banker joins his.",
     "Place pegs to make a trail across the board.\\nThe Banker blocks you as he goes.",
     "- Place a peg\\n- Build a trail\\n- Block the Banker", "Blaze a trail to my money."},
    {"Hunting for Dollars", "Search the grid for the hidden amounts.",
     "Uncover tiles to find every amount.\\nThe Banker's tiles cost you.",
     "- Uncover tiles\\n- Find the amounts\\n- Avoid the Banker", "The hunt is over if you like."},
    {"Cross Connect", "Steer your line into the money squares.",
     "Move your line around the grid and collect values.\\nDo not run into a wall or a line.",
     "- Steer your line\\n- Collect values\\n- Stay clear", "Connect with me instead."},
    {"Moving Forward", "Find a path of cases from one side to the other.",
     "Open covers to build a path forward.\\nDead ends count as strikes.",
     "- Open covers\\n- Move forward\\n- Avoid dead ends", "Move forward with this offer."},
    {"Pyramid Scheme", "Stack bricks into a pyramid of money.",
     "Place each brick on the pyramid.\\nBricks that do not fit are lost.",
     "- Place bricks\\n- Build up\\n- Reach the top", "Every scheme falls. Take mine."},
    {"Money Market", "Bid against the Banker for the cases.",
     "Bid for each case against the Banker.\\nThe higher bid wins it.",
     "- Place a bid\\n- Outbid the Banker\\n- Spend wisely", "The market is closed. Sell to me."},
};

const char* const kResults[6] = {
    "You cleared the first round.", "Two rounds behind you.",
    "Halfway through the game.",    "Four rounds done.",
    "Only one round to go.",        "Every round cleared!",
};
} // namespace

const char* GameTitle(size_t index)
{
    return index < std::size(kGames) ? kGames[index].name : "";
}

void SetSharedDefaults(CDataSet& set)
{
    const std::string gameinfo = "data/ui/shell/briefcaseselect/gameinfo.ini";
    for (int i = 0; i < 20; ++i)
    {
        const GameText& game = kGames[i];
        const std::string key = kGameNameKeys[i];
        const std::string n = std::to_string(i);
        const std::string type = std::to_string(i + 1);
        char tune[32];
        std::snprintf(tune, sizeof(tune), "game_tune_%02d", i + 1);
        set.SetSharedEntry("data/sounds/gametunes.ini", "TuneList", "gameTune" + type, tune);
        set.SetSharedEntry(gameinfo, "GameData", "gameName" + n, game.name);
        set.SetSharedEntry(gameinfo, "GameData", "GameDesc" + n, game.desc);
        set.SetSharedEntry("data/ui/gamerules.ini", "GameRules", key, game.rules);
        set.SetSharedEntry("data/ui/bulletpoints.ini", "GameRules", key, game.bullets);
        set.SetSharedEntry("data/ui/popups/qdr_popup/qdr_popup.ini", "GameRules", "offertext" + n,
                           game.offer);
        for (int round = 1; round <= 6; ++round)
            set.SetSharedEntry("data/ui/results.ini", "ResultsText",
                               key + "_Round" + std::to_string(round),
                               std::string(game.name) + ": " + kResults[round - 1]);
    }
    const std::string buttons = "data/ui/shell/mainscreen/buttondescriptions.ini";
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
    set.SetSharedEntry(buttons, "desc", "defaulttext", "Point at a button to learn what it does.");
}

} // namespace datagen
