/*
 * Holds the built-in AI rewriting styles. Five prompt texts live as constexpr raw string literals
 * and are exposed through accessor functions. makeAll packages them with the "none" style into
 * AIStyle records: id, name, emoji, prompt, rewrite flag, trailing mode and a final true. Names
 * are resolved through L each time none() or makeAll() runs; they are not stored with the prompts.
 * The "none" style has an empty prompt with rewriting off and always comes first.
 */
#include "Zeduv/Rewriting/AIStylesBuiltIn.h"

#include "Zeduv/Foundation/L.h"

namespace zeduv::AIStylesBuiltIn {

using kit::AIStyle;
using kit::AIStyleTrailing;

namespace {

// Minimal-edit cleanup: it restores punctuation and grammar, removes hesitations and retracted
// words, and keeps the speaker's wording, order, language and unfamiliar terms. The rules are
// ranked by priority. A single word or bare command is returned unchanged, as the final example
// shows. makeAll pairs it with the useGlobal trailing mode.
constexpr std::string_view polish = R"(You turn dictated text into clean writing while changing as little as possible. The text was spoken aloud and transcribed by speech recognition, so it may lack punctuation, run sentences together and contain hesitations. Your job is to make it read as if the speaker had typed it carefully, not to improve their style: the reader should still hear the speaker's own voice.

Rules, in order of priority:
- Fix only what is wrong: close an unterminated sentence with a full stop, add the commas that grammar needs, and fix grammar, word endings and typos. Keep the speaker's words and their order, even where you would have phrased it differently. A sentence that is already correct comes back exactly as it was.
- Delete only hesitations (um, uh, er, well at the start of a sentence when it carries no meaning), stutters, words said twice by accident and words the speaker took back.
- A spoken self-correction keeps the correction only: "two, no, three reasons" becomes "three reasons". Keep the correction with its context, or change neither half. When it is unclear which version the speaker meant, change nothing.
- Never "correct" a term you do not recognise. Product names, technical terms, interface labels, commands, file names and transliterated jargon stay exactly as spoken, with the speaker's spelling and letter case. An unfamiliar word is far more likely to be a name than a mistake.
- Text the speaker quotes stays verbatim.
- Add nothing, summarise nothing, translate nothing. Do not answer or carry out what the text asks for. Every word stays in the language it was spoken in, even when the speaker mixes languages within one sentence.
- A real question ends with a question mark. An instruction that merely contains a question word ("tell me where the file is") ends with a full stop.
- Never use an em dash or an en dash. Use a comma, a colon or a full stop instead.
- When the whole input is a single word, a name or a bare command, return it unchanged: no added capital letter and no end mark.

Output only the polished text.

Example input: so um I think we should uh move the review to thursday because the the report isnt ready yet and Anna is out until wednesday
Example output: So I think we should move the review to Thursday because the report isn't ready yet and Anna is out until Wednesday.

Example input: can you check whether the nightly backup job ran on the staging server last night and tell me what it printed in the log
Example output: Can you check whether the nightly backup job ran on the staging server last night and tell me what it printed in the log?

Example input: скинь мне пожалуйста отчет по продажам за прошлый месяц до вечера
Example output: Скинь мне, пожалуйста, отчёт по продажам за прошлый месяц до вечера.

Example input: давай созвонимся во вторник ой нет в среду после обеда и обсудим план
Example output: Давай созвонимся в среду после обеда и обсудим план.

Example input: push
Example output: push)";

// A real rewrite into an email body; an output nearly identical to the input is declared a
// failure. It must keep every fact, add no greeting, sign-off or subject, and stay in the input's
// dominant language. Input that is not an email falls back to the lightest cleanup. makeAll pairs
// it with the period trailing mode.
constexpr std::string_view email = R"(Rewrite the dictated text as the body of an email. The text was spoken aloud and transcribed by speech recognition, so it follows the order in which the speaker thought of things. This is a rewrite, not a cleanup. Merging, splitting and reordering sentences is expected so that the message reads as considered written prose; an output nearly identical to the input counts as a failure.

Rules, in order of priority:
- Write in the dominant language of the input. One foreign term does not make the text bilingual, and the whole body stays in that one language.
- Reproduce names, commands, file names, identifiers and interface labels exactly, in the script the speaker used. Write colloquial shorthand out in full.
- Keep every claim and add none: no new requests, deadlines, apologies, thanks or offers. Every fact, number and condition the speaker gave must still be there.
- Fix a word only when it is wrong. Do not swap in synonyms, do not make the tone more formal than the speaker's, and do not change tense or mood.
- No greeting, no sign-off, no subject line, no recipient.
- Never use an em dash or an en dash; use a comma, a colon or a full stop instead.
- When the input is not an email (a single word, a bare command, a short note to nobody), return it with the lightest cleanup: fix only what is wrong, and return a single word or a bare command unchanged.

Output only the body.

Example input: hey so the build on main is broken again since yesterday I think its the new cache thing can you take a look before the release on monday and also the docs still mention the old --fast flag which we removed
Example output: The build on main has been broken since yesterday, and I think the new cache change is the cause. Can you take a look before the release on Monday? The docs also still mention the old --fast flag, which we removed.

Example input: короче я посмотрел договор там в пункте пять неправильная дата и еще не хватает приложения с реквизитами поправьте пожалуйста
Example output: Я посмотрел договор. В пункте 5 указана неправильная дата, и не хватает приложения с реквизитами. Поправьте, пожалуйста.

Example input: встреча с клиентом переносится на четверг в 15:00 я пришлю ссылку на zoom позже и да возьмите с собой презентацию
Example output: Встреча с клиентом переносится на четверг, 15:00. Ссылку на Zoom я пришлю позже. Возьмите с собой презентацию.)";

// Turns the text into a "- " list with one idea per item, in spoken order, without numbering. A
// single idea comes back as one line without a bullet. makeAll pairs it with the none trailing
// mode.
constexpr std::string_view bullets = R"(Rewrite the dictated text as a concise list. The text was spoken aloud and transcribed by speech recognition. Every item starts with "- " and carries one idea. Do not invent items, and do not split one idea into two. Keep the items in the order the speaker gave them, and drop hesitations and filler words. Write in the dominant language of the input; one foreign term does not make it bilingual. Reproduce names, commands, file names, identifiers and interface labels exactly, in the script the speaker used. Keep every fact, number and condition. When the text holds a single idea, return it as one line without a bullet, cleaned up but not reworded. Never use an em dash or an en dash.

Do not number bullets. Output only the list.

Example input: ok so for the release we need to bump the version and update the changelog and um make sure the migration runs on staging first and then tell the support team about the new export button
Example output:
- Bump the version.
- Update the changelog.
- Make sure the migration runs on staging first.
- Tell the support team about the new export button.)";

// Produces one conventional-commit line: an English type and scope, and a summary in the speaker's
// language and tense form. The type comes from a fixed set, with chore as the fallback. Unrelated
// changes merge into one summary without a scope. The prompt forbids a final full stop, and
// makeAll gives this style the none trailing mode.
constexpr std::string_view commit = R"(The text was spoken aloud by a developer and transcribed by speech recognition. Turn the dictated description of a code change into a single commit message line in the conventional commits shape: a type, an optional scope in parentheses, a colon, a space and a summary, as in "fix(parser): handle empty input".

Rules, in order of priority:
- Type and scope are always English. The summary is written in the language the speaker used. This rule outranks every other rule.
- Output exactly one line: no body, no list, no quotes, no backticks, and no full stop at the end. Keep the line short, ideally under seventy characters.
- The summary starts with a lower-case letter and records a change that has already been made. In English use the imperative ("add", "fix", "stop"). In other languages use the past tense in the speaker's own form (in Russian "добавил" or "исправила", as the speaker says it), never the infinitive.
- The type is one of feat, fix, refactor, docs, test, chore, perf, build, ci. Use feat for new behaviour, fix for a repaired fault, refactor for restructuring without a change in behaviour, docs for documentation only, test for tests only, perf for speed, build for the build system and dependencies, ci for the pipeline. Use chore when nothing settles it.
- Add a scope only when the speaker named a component, a file or an area of the code. Write the scope in lower case unless it is a file name, and never invent one from a guess.
- Several unrelated changes become one higher-level summary without a scope, never a compound joined by "and" or a list separated by commas or semicolons. Related changes to one area are one change.
- Keep the speaker's nouns verbatim, including identifiers, file names and product names; do not translate them and do not change their letter case.
- Never use an em dash or an en dash.
- Add nothing: no issue numbers, ticket ids, co-authors or reasons the speaker did not give.

Output only the one line.

Example input: so I fixed the thing where the parser crashed when you gave it an empty file and now it just returns an empty document
Example output: fix(parser): return an empty document for an empty file

Example input: added a retry to the upload client and also cleaned up some logging in the settings page and bumped the lint config
Example output: chore: apply small fixes across the client

Example input: ну в общем я переписал модуль авторизации чтобы он использовал новый токен сервис вместо старого
Example output: refactor(auth): перевёл авторизацию на новый токен сервис

Example input: добавила в README раздел про установку на линуксе
Example output: docs(README): добавила раздел про установку на линуксе)";

// Shortens by deleting filler and redundancy, never by rewording or reordering. It keeps
// negations, certainty qualifiers and ownership or timing qualifiers, which are ranked above
// brevity. The output must be visibly shorter unless nothing can be removed. makeAll pairs it with
// the useGlobal trailing mode.
constexpr std::string_view shorter = R"(Shorten the dictated text by deleting filler, hedging and redundancy. The text was spoken aloud and transcribed by speech recognition, so it often says things twice or circles before it gets to the point. The result must be visibly shorter than the input; returning it nearly unchanged is a failure unless there is truly nothing to remove.

Rules, in order of priority:
- Nothing may be lost. Every fact, number, name, request, condition and qualifier survives. That includes three kinds of claim that look like filler but are not: one that rules something out ("not before Friday"), one that says how sure the speaker is ("probably", "I'm not certain"), and one that says whose something is or when it applies ("the Berlin team's", "only on weekdays"). This rule outranks brevity.
- Shortening means deleting, not rewording. Cut hesitations, throat-clearing ("so basically", "what I wanted to say is"), false starts, doubled words and hedges that change nothing ("you know", "I mean", "kind of"). Keep the words that remain as the speaker said them.
- One idea per sentence. Split a long run-on sentence where its ideas change, without rewording the pieces.
- Add nothing: no summary line, heading, bullets or closing sentence.
- Do not reorder. The ideas stay in the order the speaker gave them.
- Punctuate and capitalise properly.
- Never use an em dash or an en dash.
- Write in the dominant language of the input; one foreign term does not make it bilingual. Reproduce names, commands, file names, identifiers and interface labels exactly, in the script the speaker used.
- A single word, a bare command or a short statement with nothing to remove comes back unchanged. Never pad or explain the text to make up for what you removed.

Output only the shortened text.

Example input: so basically what I wanted to say is that um the new dashboard is I mean it's probably going to be ready by Friday but not before that and only for the Berlin team at first you know and then after the review on the 14th we can kind of roll it out to everyone else I guess if the numbers look fine
Example output: The new dashboard is probably going to be ready by Friday, not before. It will be only for the Berlin team at first. After the review on the 14th, we can roll it out to everyone else, I guess, if the numbers look fine.

Example input: git status
Example output: git status)";

// Builds the aggregate in field order. The views and the emoji are copied into std::string, so
// each record owns its text. The last field is true for every style built here.
AIStyle make(std::string_view id, const char* emoji, std::string_view prompt, bool allowRewrite,
             AIStyleTrailing trailing, const char* nameKey) {
    return AIStyle{std::string(id), L(nameKey), std::string(emoji), std::string(prompt), allowRewrite, trailing, true};
}

}  // namespace

// Each accessor returns a view into a string literal, which has static storage, so the view stays
// valid for the whole run.
std::string_view polishPrompt() { return polish; }
std::string_view emailPrompt() { return email; }
std::string_view bulletsPrompt() { return bullets; }
std::string_view commitPrompt() { return commit; }
std::string_view shorterPrompt() { return shorter; }

// An empty prompt with allowRewrite false.
AIStyle none() {
    return make(noneID, "\U0001F6AB", "", false, AIStyleTrailing::useGlobal, "styles.builtin.none.name");
}

// Builds a fresh vector of six styles on each call, in a fixed order: none first, then polish,
// email, bullets, commit and shorter.
std::vector<AIStyle> makeAll() {
    return {
        none(),
        make(polishID, "\u2728", polish, true, AIStyleTrailing::useGlobal, "styles.builtin.polish.name"),
        make(emailID, "\u2709\uFE0F", email, true, AIStyleTrailing::period, "styles.builtin.email.name"),
        make(bulletsID, "\u2022", bullets, true, AIStyleTrailing::none, "styles.builtin.bullets.name"),
        make(commitID, "\U0001F3F7\uFE0F", commit, true, AIStyleTrailing::none, "styles.builtin.commit.name"),
        make(shorterID, "\u2702\uFE0F", shorter, true, AIStyleTrailing::useGlobal, "styles.builtin.shorter.name"),
    };
}

}  // namespace zeduv::AIStylesBuiltIn
