/*
 * Maps the numeric error codes reported by thermal fiscal printers to Polish message texts. A
 * fixed array pairs each code with its text, and ThermalErrorTable turns it once into a name=value
 * string list keyed by the decimal code. A separate list of inclusive code ranges decides, through
 * IsKnownThermalErrorCode, which codes count as known. ThermalErrorMessage checks that first and
 * only then reads the table, so an unknown code never reaches the lookup and gets a fixed fallback
 * text instead. Every message begins with the code and a colon.
 */
#include "fiscal/drivers/thermal/ThermalErrors.h"

#include <algorithm>
#include <iterator>

// One row of the message table: a printer error code and its text, which already begins with the
// same code in parentheses.
struct TThermalError {
    int Code;
    // Points at a string literal, so rows own nothing. The bytes are UTF-8 and must be decoded
    // with fromUtf8, as ThermalErrorTable does, or the Polish letters are garbled.
    const char* Text;
};

// clang-format off
static const TThermalError ErrorTexts[] = {
    {1, "(1) Nie zainicjowany zegar RTC"},
    {2, "(2) Błąd bajtu kontrolnego"},
    {3, "(3) Zła ilość parametrów"},
    {4, "(4) Błąd danych"},
    {5, "(5) Błąd wykonania (zapisu) do zegara RTC lub błąd odczytu zegara RTC"},
    {6, "(6) Błąd odczytu totalizerów, błąd operacji z pamięcią fiskalną"},
    {7, "(7) Data wcześniejsza od daty ostatniego zapisu w pamięci fiskalnej (wykonanie raportu dobowego lub programowanie stawek PTU niemożliwe !)"},
    {8, "(8) Błąd operacji – Należy wykonać raport dobowy (niezerowe totalizery !)"},
    {9, "(9) Błąd operacji I/O (np. nie usunięta zwora serwisowa)/Błąd operacji I/O (nie przesłana baza towarowa z aplikacji)"},
    {11, "(11) Zła ilość wartości PTU, błąd liczby lub próba zdefiniowania takich samych stawek, jakie są w pamięci fiskalnej drukarki"},
    {12, "(12) Próba przesłania nagłówka z numerem NIP/Błędny nagłówek, zbyt długi lub pusty (zawiera np. same spacje)./Błędny format NIP (przy fiskalizacji)./Brak nagłówka przy programowaniu stawek PTU"},
    {13, "(13) Próba fiskalizacji  urządzenia w trybie fiskalnym"},
    {14, "(14) Błędny format NIP przy próbie fiskalizacji"},
    {16, "(16) Błędna nazwa (pusta lub za długa)"},
    {17, "(17) Błędne oznaczenie ilości (puste lub za długie)"},
    {18, "(18) Błędne oznaczenie stawki PTU (lub brak),  próba sprzedaży w stawce nieaktywnej lub próba sprzedaży towaru zablokowanego. Prawdopdobnie produkt był już wcześniej drukowany w innej stawce PTU."},
    {19, "(19) Błąd wartości CENA (syntaktyka, zakres, brak lub zakończenie transakcji z rabatem/ narzutem przekraczającym sprzedaż minimalną/ maksymalną)"},
    {20, "(20) Błąd wartości BRUTTO lub RABAT (syntaktyka, zakres lub brak)/Błąd niespełnienia warunku  ilość x cena  = brutto/Przy rabacie kwotowym uwzględnienie  rabatu nie może  prowadzić do ujemnego wyniku, niespełnienie powyższego daje błąd #20"},
    {21, "(21) Sekwencja odebrana przez drukarkę przy wyłączonym trybie transakcji,"},
    {22, "(22) Błąd operacji STORNO (np. próba  wykonania jej w trybie \"blokowym\" OFF-LINE, lub w wyniku wykonania tej operacji suma w danej grupie podatkowej wychodzi ujemna)lub błąd operacji z rabatem np. wartość towaru po uwzględnieniu rabatu wychodzi ujemna. Występuje również przy storno opakowania"},
    {23, "(23) Błędna liczba rekordów (linii) paragonu"},
    {24, "(24) Przepełnienie bufora drukarki"},
    {25, "(25) Błędny kod terminala/ kasjera (zła długość lub format) lub błędna treść dodatkowych linii"},
    {26, "(26) Błąd kwoty 'WPŁATA' (syntaktyka; jeżeli różnica WPŁATA-TOTAL <0 to napisy 'gotówka', 'reszta' nie będą drukowane !), 'KAUCJA_POBRANA'  przesłana w [th_trxend] nie jest zgodna z sumą wartości otrzymanych w sekwencjach [th_trpack]"},
    {27, "(27) Błędna suma całkowita TOTAL lub błędna kwota RABAT"},
    {28, "(28) Przepełnienie totalizera (max. 100.000.000,00  dla jednej grupy podatkowej)"},
    {29, "(29) Żądanie zakończenia (pozytywnego !) trybu transakcji, w momencie kiedy nie został on jeszcze włączony"},
    {30, "(30) Błąd kwoty WPŁATA (syntaktyka)"},
    {31, "(31) Nadmiar dodawania (przekroczenie zakresu gotówki w kasie)"},
    {32, "(32) Wartość po odjęciu staje się ujemna (przyjmuje się wówczas stan zerowy kasy !)"},
    {33, "(33) Błąd napisu <zmiana> lub <kasjer> lub <numer> lub <kaucja> (np. za długi lub zawierający błędne znaki)"},
    {34, "(34) Błąd jednej z kwot lub pozostałych napisów"},
    {35, "(35) Zerowy stan totalizerów"},
    {36, "(36) Już istnieje zapis o tej dacie"},
    {37, "(37) Operacja przerwana z klawiatury (przed rozpoczęciem drukowania)"},
    {38, "(38) Błąd nazwy"},
    {39, "(39) Błąd oznaczenia PTU"},
    {40, "(40) Brak nagłówka w pamięci RAM/2. Ten błąd pojawia się także w przypadku wystąpienia błędu blokującego tryb fiskalny"},
    {41, "(41) Błąd napisu <numer_kasy> (za długi lub zawierający błędne znaki)"},
    {42, "(42) Błąd napisu <numer_kasjera>"},
    {43, "(43) Błąd napisu <numer_par>"},
    {44, "(44) Błąd napisu <kontrahent>"},
    {45, "(45) Błąd napisu <terminal>"},
    {46, "(46) Błąd napisu <nazwa_karty>"},
    {47, "(47) Błąd napisu <numer_karty>"},
    {48, "(48) Błąd napisu <data_m>"},
    {49, "(49) Błąd napisu <data_r>"},
    {50, "(50) Błąd napisu <kod_autoryz>"},
    {51, "(51) Błąd wartości <kwota>"},
    {82, "(82) Przekroczna liczba programowania kodów autoryzacyjnych przez RS/2. Niedozwolony rozkaz w sekwencji $z"},
    {83, "(83) Zła wartość kaucji przesłanej w $z"},
    {90, "(90) Operacja tylko z kaucjami – nie można wysłać towarów"},
    {91, "(91) Była wysłana forma płatności – nie można wysłać towarów"},
    {92, "(92) Przepełnienie bazy towarowej"},
    {93, "(93) Błąd anulowania formy płatności"},
    {94, "(94) Przekroczenie maksymalnej kwoty sprzedaży"},
    {95, "(95) Próba ponownego rozpoczęcia transakcji (drukarka w trybie transakcji)"},
    {96, "(96) Przekroczony limit czasu na wydruk paragonu (20 minut)"},
    {97, "(97) Blokada sprzedaży z powodu słabego akumulatora"},
    {98, "(98) Blokada sprzedaży z powodu założonej zwory serwisowej"},
    {99, "(99) Niedozwolony rozkaz"},
    {254, "(254) Rozkaz nie został rozpoznany"},
    {500, "(500) ***Zły typ paragonu"},
    {502, "(502) ***Nieznana ulga"},
    {503, "(503) ***Rabat zabroniony"},
    {1000, "(1000) Błąd inicjalizacji"},
    {1002, "(1002) Paragon jest już rozpoczęty"},
    {1003, "(1003) Brak identyfikatora stawki PTU"},
    {1004, "(1004) Nieprawidłowy rabat"},
    {1005, "(1005) Nieprawidłowe dane"},
    {1006, "(1006) Drukarka nie jest w trybie fiskalnym"},
    {1007, "(1007) Nie zaprogramowane stawki PTU"},
    {1008, "(1008) Pamięć fiskalna pełna"},
    {1009, "(1009) Nieprawidłowa suma kontrolna pamięci RAM"},
    {1010, "(1010) Nieprawidłowa suma kontrolna bazy danych"},
    {1011, "(1011) Nieprawidłowa suma kontrolna nagłówka"},
    {1012, "(1012) Nieprawidłowa suma kontrolna nazwy kasjera"},
    {1013, "(1013) Nieprawidłowa suma kontrolna numeru kasy"},
    {1014, "(1014) Nie powiodło się uaktualnienie danych"},
    {1015, "(1015) Nie zaprogramowany numer unikatowy"},
    {1016, "(1016) Brak pamięci fiskalnej"},
    {1017, "(1017) Brak mechanizmu drukującego"},
    {1018, "(1018) Brak wyświetlacza"},
    {1019, "(1019) Pamięć fiskalna została wymieniona"},
    {1021, "(1021) Urządzenie jest w trybie tylko do odczytu"},
    {1022, "(1022) Nierozpoznany rozkaz"},
    {1023, "(1023) Nieprawidłowy rozkaz"},
    {1024, "(1024) Nieprawidłowy zakres raportu"},
    {1025, "(1025) Brak danych raportu w podanym zakresie"},
    {1026, "(1026) Przepełnienie bufora transmisji"},
    {1027, "(1027) Niezakończony tryb fiskalny"},
    {1028, "(1028) Uszkodzenie pamięci fiskalnej"},
    {1029, "(1029) Przekroczony limit ograniczeń pamięci fiskalnej"},
    {1030, "(1030) Uszkodzona mapa pamięci fiskalnej"},
    {1031, "(1031) Rozkaz wysłany w niewłaściwym trybie"},
    {1032, "(1032) Nieprawidłowy wskaźnik ramki"},
    {1033, "(1033) Pamięć fiskalna jest zajęta"},
    {1034, "(1034) Drukarka fiskalna jest zajęta"},
    {1037, "(1037) Brak papieru"},
    {1046, "(1046) Brak danych"},
    {1054, "(1054) Brak dostępu"},
    {1070, "(1070) Błąd graficznego nagłówka wydruku"},
    {1073, "(1073) Błąd grafik wydruku"},
    {1075, "(1075) Nieprawidłowa grafika"},
    {1076, "(1076) Grafika już zaprogramowana"},
    {1078, "(1078) Błąd transakcji SQL"},
    {1079, "(1079) Pamięć na reklamy pełna"},
    {1083, "(1083) Reklama w użyciu"},
    {1085, "(1085) Niezgodność daty/czasu z ostatnim zapisem w PF"},
    {1086, "(1086) Błąd obsługi wydruku"},
    {1088, "(1088) Brak pamięci chronionej"},
    {1089, "(1089) Błąd pamięci chronionej"},
    {1090, "(1090) Brak miejsca w pliku wymiany"},
    {1091, "(1091) Błąd bazy spisu treści"},
    {1092, "(1092) Brak pozycji na paragonie"},
    {1093, "(1093) Błąd stanu statusu procesów"},
    {1094, "(1094) Błąd konfiguracji harmonogramów"},
    {1095, "(1095) Błąd fiskalizacji"},
    {1096, "(1096) Błąd połączenia z TPM"},
    {1097, "(1097) Błąd serwera DNS"},
    {1098, "(1098) Brak/błędny numer NIP nabywcy"},
    {1099, "(1099) Błąd zapisu pamięci chronionej"},
    {1100, "(1100) Blokada sprzedaży"},
    {1101, "(1101) Brak danych nabywcy"},
    {1102, "(1102) Błąd dostępu do pamięci chronionej"},
    {1103, "(1103) Brak certyfikatów w MK"},
    {1104, "(1104) Brak nazwy nabywcy"},
    {1105, "(1105) Błędna suma kontrolna programu/programu PF"},
    {1106, "(1106) Brak aktualizacji do pobrania"},
    {1107, "(1107) Brak aktualizacji do zainstalowania"},
    {1108, "(1108) Brak podłączonego zasilania"},
    {1109, "(1109) Błąd numeru faktury"},
    {1110, "(1110) Błąd zapisu certyfikatów"},
    {1111, "(1111) Osiągnięto limit zerowań RAM"},
    {1112, "(1112) Proces fiskalizacji zakończony"},
    {1113, "(1113) Proces fiskalizacji niezakończony"},
    {1114, "(1114) Błąd zapisu do pamięci fiskalnej"},
    {1115, "(1115) Narzut zabroniony"},
    {1116, "(1116) Wykonaj zaległy raport dobowy"},
    {1117, "(1117) Obniżka/narzut zabroniony"},
    {1118, "(1118) Osiągnięto maksymalną liczbę pozycji biletowych"},
    {1119, "(1119) Wydruk z pamięci chronionej jest otwarty"},
    {1120, "(1120) Wydruk z pamięci chronionej nie jest otwarty"},
    {9999, "(9999) Błąd krytyczny"},
};
// clang-format on

struct TThermalCodeRange {
    // Both bounds are inclusive: {502, 503} covers exactly 502 and 503, and a single code is
    // written with First equal to Last.
    int First;
    int Last;
};

// Membership here, not presence in ErrorTexts, decides whether ThermalErrorMessage treats a code
// as known, so changing the supported codes means editing both arrays. Codes in the gaps, such as
// 1001, 1035 to 1036 or 1047 to 1053, are unknown. The order of the ranges does not matter because
// every range is checked.
static const TThermalCodeRange KnownCodes[] = {
    { 1, 99 },
    { 500, 500 },
    { 502, 503 },
    { 1000, 1000 },
    { 1002, 1034 },
    { 1037, 1037 },
    { 1046, 1046 },
    { 1054, 1054 },
    { 1070, 1070 },
    { 1073, 1073 },
    { 1075, 1076 },
    { 1078, 1079 },
    { 1083, 1083 },
    { 1085, 1086 },
    { 1088, 1120 },
};

// Returns the code-to-text list, built on the first call and then the same object for every later
// call.
IStringList ThermalErrorTable()
{
    // A function-local static initialised by an immediately invoked lambda. The language runs the
    // lambda exactly once, even when the first calls come from several threads at the same time,
    // so the list is never built twice.
    static const IStringList Table = [] {
        IStringList List = TIStringList::New();
        // Each row becomes "Code=Text". For example, code 1037 gives a line starting "1037=(1037)
        // ". The decimal code before '=' is the name that ThermalErrorMessage later looks up with
        // Values.
        for (const TThermalError& E : ErrorTexts)
            List->Add(QString::number(E.Code) + u'=' + QString::fromUtf8(E.Text));
        return List;
    }();
    return Table;
}

// True when Code lies inside any range of KnownCodes. Zero, negative numbers and gap codes such as
// 1050 give false.
bool IsKnownThermalErrorCode(int Code)
{
    // A linear scan over the fifteen ranges that stops at the first one containing Code. For Code
    // 1040, {1, 99} through {1000, 1000} fail and {1002, 1034} fails, then {1037, 1037} fails and
    // so on, giving false.
    return std::any_of(std::begin(KnownCodes), std::end(KnownCodes),
        [Code](const TThermalCodeRange& R) { return Code >= R.First && Code <= R.Last; });
}

// Builds the text shown for a printer error: "<code>: " followed by either the table text or the
// fallback. For 1003 the result is "1003: (1003) " followed by the description, so the code
// appears twice. For 1050 it is "1050: " plus the fallback, because 1050 falls between the
// single-code ranges 1046 and 1054.
QString ThermalErrorMessage(int Code)
{
    const QString Prefix = QString::number(Code) + QStringLiteral(": ");
    // The range check runs before the lookup, so unknown codes get the fixed fallback text instead
    // of depending on what the table returns for a name it lacks.
    if (!IsKnownThermalErrorCode(Code))
        return Prefix + QStringLiteral("Niewykryty kod błędu.");
    // The lookup key uses the same QString::number form as the names written when the table was
    // built. Both places must keep producing identical decimal strings or no lookup will match.
    return Prefix + ThermalErrorTable()->Values(QString::number(Code));
}
