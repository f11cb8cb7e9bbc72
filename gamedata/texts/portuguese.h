#pragma once
// As palavras do jogo em português.

#include "gamedata/texts/game_texts.h"

namespace game_texts {

// One page a line, as the text box receives it.
// clang-format off
inline constexpr GameTexts kPortuguese = {
    .intro = {
        "Num planeta distante vivia um alienígena solitário, chamado Zorbit.",
        "Um dia, Zorbit partiu numa viagem pela galáxia e achou o planeta Terra um lugar ótimo para visitar.",
        "Ao chegar, ele viu Nappo e Lila brincando com o seu amigo Bolinha, rindo e se divertindo muito, juntos.",
        "Zorbit achou que toda aquela diversão vinha dos animais. Por ser tão solitário, quis essa alegria só para ele e começou a abduzir todos os animais que encontrava, um por um, para tê-los para sempre consigo no seu planeta distante.",
        "Nappo e Lila não gostaram nada dessa ideia. Então partiram numa grande aventura para resgatar o seu amigo Bolinha e, quem sabe, todos os outros bichos.",
    },
    .bossPages = {
        "O sapo nunca quis lutar contra os amigos. \"O alienígena estava controlando a minha mente\", coaxou ele, \"e está fazendo o mesmo com os outros animais!\" E agora que o sapo está bem, Nappo e Lila voltam à estrada para salvar o resto dos seus amigos do vilão.",
        "A águia ficou muito triste por ter lutado contra os amigos, mas o carinho de Nappo e Lila a deixou bem de novo. \"O alienígena controla as nossas mentes\", contou ela, \"para que façamos tudo o que ele manda e para que ele nunca mais precise se sentir sozinho.\" E então ela voou para sua casa.",
        "O polvo balançou os oito braços, feliz por voltar ao normal. \"Por que o alienígena controla as nossas mentes?\", quis saber ele. \"Se ele tivesse sido simplesmente gentil com todos, já teria feito muitos amigos a esta altura.\" Nappo e Lila só puderam concordar com o seu amigo!",
        "O urso suspirou aliviado por ser ele mesmo de novo e abraçou os amigos. Lá no fundo, porém, sentiu pena do alienígena. \"Talvez ele seja só um ser solitário\", disse o urso, \"que acha que amigos só se conseguem à força.\" E Nappo e Lila seguiram juntos, em frente.",
    },
    .ending = {
        "Com o vilão finalmente derrotado, Nappo e Lila correram até ao amigo Bolinha, de quem tinham sentido tanta falta. Eles o abraçaram bem forte, e os três pularam de alegria, felizes de estarem juntos outra vez depois de tanto tempo.",
        "Os três amigos desejaram que aquele momento tão perfeito durasse para sempre e que nunca mais precisassem ficar separados.",
    },
    .specialEnding = "Nappo e Lila conversaram com Zorbit, para entender por que ele tinha feito tudo aquilo. Ele contou que sempre foi solitário e queria ter amigos, mas nunca soube como ser um bom amigo. Então eles o convidaram para morar na Terra, onde iriam lhe ensinar tudo sobre a verdadeira amizade.",
    .thanks = "Obrigado por jogar!",
    .creditsTitle = "ZORBIT",
    .credits = {{
        {"Design do jogo", {"História e fases de Nappo", "Equipe Zorbit"}},
        {"Programação", {"Motor e código do jogo", "Equipe Zorbit"}},
        {"Arte e animações", {"Personagens, mundos e cenas", "Equipe Zorbit"}},
        {"Música e sons", {"Músicas e efeitos sonoros", "Equipe Zorbit"}},
        {"Agradecimentos especiais", {"Nossas famílias e amigos", "Todos que testaram o jogo", "E você, por jogar!"}},
    }},
    .creditsMaker = "Feito com carinho pela equipe Zorbit",
    .helpPages = {{
        {"HUD",
         {"Em cima, à esquerda: os corações de vida", "Abaixo dos corações: as moedas especiais desta fase",
          "Em cima, no centro: a pontuação total", "Em cima, à direita: todas as moedas obtidas"}},
        {"Controles de toque",
         {"Botões esquerda e direita: mover", "Botão de pausa: pausar o jogo", "Botão para baixo: agachar ou descer",
          "Botão de pulo: pular", "Botão para cima: subir a escada", "Botão do olho: esconder ou mostrar os controles"}},
        {"Controles do teclado",
         {"Esc e Backspace: voltar", "W, A, S, D e as setas: mover e navegar nos menus",
          "I: abrir o inventário no mapa", "Espaço: pular e confirmar nos menus", "Enter: pausar e confirmar nos menus"}},
        {"Controles do gamepad",
         {"Analógico esquerdo e direcional: mover e navegar nos menus",
          "Analógico direito: mover a câmera do mapa; botões de ombro: esquerda e direita", "Back: voltar",
          "Start: pausar", "A: pular e confirmar", "B: voltar nos menus", "Y: abrir o inventário no mapa"}},
    }},
};
// clang-format on

}  // namespace game_texts
