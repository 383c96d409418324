<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>kestrova</name>
    <message>
        <source>  Advanced Settings  </source>
        <translation>  Erweitert  </translation>
    </message>
    <message>
        <source>  Basic Settings  </source>
        <translation>  Grundeinstellungen  </translation>
    </message>
    <message>
        <source>  Button Mapping  </source>
        <translation>  Tastenbelegung  </translation>
    </message>
    <message>
        <source>  Pairing  </source>
        <translation>  Kopplung  </translation>
    </message>
    <message>
        <source>  Power Settings  </source>
        <translation>  Energie  </translation>
    </message>
    <message>
        <source> (damaged)</source>
        <translation> (beschädigt)</translation>
    </message>
    <message>
        <source>(none saved)</source>
        <translation>(keine gespeichert)</translation>
    </message>
    <message>
        <source>APPLY</source>
        <translation>ÜBERNEHMEN</translation>
    </message>
    <message>
        <source>Angle Snapping</source>
        <translation>Winkelkorrektur</translation>
    </message>
    <message>
        <source>Another program is using the mouse (kestrova-ctl): waiting for it to finish.</source>
        <translation>Ein anderes Programm verwendet die Maus (kestrova-ctl): Es wird gewartet, bis es fertig ist.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Back Button</source>
        <translation>Zurück-Taste</translation>
    </message>
    <message>
        <source>Back Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter Zurück-Taste</translation>
    </message>
    <message>
        <source>Battery Level:</source>
        <translation>Akkustand:</translation>
    </message>
    <message>
        <source>CPI Levels：</source>
        <translation>CPI-Stufen：</translation>
    </message>
    <message>
        <source>Charging</source>
        <translation>Lädt</translation>
    </message>
    <message>
        <source>Configurations</source>
        <translation>Konfigurationen</translation>
    </message>
    <message>
        <source>Connection:</source>
        <translation>Verbindung:</translation>
    </message>
    <message>
        <source>Corded Gaming Mode </source>
        <translation>Kabel-Spielmodus </translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Disable LED on Lift-Off</source>
        <translation>LED beim Anheben aus</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Dongle Firmware Version:</source>
        <translation>Dongle-Firmware:</translation>
    </message>
    <message>
        <source>Enable Deep Sleep</source>
        <translation>Tiefschlaf aktivieren</translation>
    </message>
    <message>
        <source>Enable Power Saving</source>
        <translation>Energiesparen aktivieren</translation>
    </message>
    <message>
        <source>Enter a key:</source>
        <translation>Taste drücken:</translation>
    </message>
    <message>
        <source>Enter a positive integer.</source>
        <translation>Geben Sie eine positive ganze Zahl ein.</translation>
    </message>
    <message>
        <source>Enter an integer between %1 and %2.</source>
        <translation>Geben Sie eine ganze Zahl zwischen %1 und %2 ein.</translation>
    </message>
    <message>
        <source>Factory Reset</source>
        <translation>Werkseinstellung</translation>
    </message>
    <message>
        <source>Forward Button</source>
        <translation>Vorwärts-Taste</translation>
    </message>
    <message>
        <source>Forward Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter Vorwärts-Taste</translation>
    </message>
    <message>
        <source>Get pair data</source>
        <translation>Kopplungsdaten lesen</translation>
    </message>
    <message>
        <source>Go Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>High Performance Mode</source>
        <translation>Hochleistungsmodus</translation>
    </message>
    <message>
        <source>Hold LMB, RMB and MMB for 3 seconds</source>
        <translation>Halten Sie die linke, rechte und mittlere Taste 3 Sekunden lang gedrückt</translation>
    </message>
    <message>
        <source>Kestrova battery low</source>
        <translation>Kestrova-Akku fast leer</translation>
    </message>
    <message>
        <source>Left Button</source>
        <translation>Linke Taste</translation>
    </message>
    <message>
        <source>Left Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter linke Taste</translation>
    </message>
    <message>
        <source>Left-handed Mode</source>
        <translation>Linkshändermodus</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>Laden</translation>
    </message>
    <message>
        <source>Low Power Mode</source>
        <translation>Stromsparmodus</translation>
    </message>
    <message>
        <source>Middle Button</source>
        <translation>Mittlere Taste</translation>
    </message>
    <message>
        <source>Middle Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter mittlere Taste</translation>
    </message>
    <message>
        <source>Motion Jitter Filter</source>
        <translation>Bewegungs-Jitter-Filter</translation>
    </message>
    <message>
        <source>Motion Sync</source>
        <translation>Bewegungssynchronisation</translation>
    </message>
    <message>
        <source>Mouse Firmware Version:</source>
        <translation>Maus-Firmware:</translation>
    </message>
    <message>
        <source>N/A</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Name of the configuration:</source>
        <translation>Name der Konfiguration:</translation>
    </message>
    <message>
        <source>New name of &quot;%1&quot;:</source>
        <translation>Neuer Name für „%1“:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Pair Default</source>
        <translation>Standard koppeln</translation>
    </message>
    <message>
        <source>Pair Dongle</source>
        <translation>Dongle koppeln</translation>
    </message>
    <message>
        <source>Polling Rate</source>
        <translation>Abfragerate</translation>
    </message>
    <message>
        <source>Quillmark Kestrova 4k Configuration Tool</source>
        <translation>Quillmark Kestrova 4k Konfigurationsprogramm</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Reading the mouse…</source>
        <translation>Maus wird gelesen…</translation>
    </message>
    <message>
        <source>The tool cannot follow plugging: the system's device monitor (udev) did not start. Plug the mouse or dongle in before starting the tool; the rest works.</source>
        <translation>Das Werkzeug kann dem Ein- und Ausstecken nicht folgen: die Geräteüberwachung des Systems (udev) ist nicht gestartet. Stecken Sie Maus oder Dongle vor dem Start ein; alles andere funktioniert.</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Rename Configuration</source>
        <translation>Konfiguration umbenennen</translation>
    </message>
    <message>
        <source>Right Button</source>
        <translation>Rechte Taste</translation>
    </message>
    <message>
        <source>Right Button Multiclick Filter</source>
        <translation>Mehrfachklick-Filter rechte Taste</translation>
    </message>
    <message>
        <source>Ripple Control</source>
        <translation>Ripple-Kontrolle</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>Speichern unter…</translation>
    </message>
    <message>
        <source>Save Configuration</source>
        <translation>Konfiguration speichern</translation>
    </message>
    <message>
        <source>Sensor Power Mode:</source>
        <translation>Sensor-Energiemodus:</translation>
    </message>
    <message>
        <source>Slamclick Filter</source>
        <translation>Slamclick-Filter</translation>
    </message>
    <message>
        <source>Software Version:</source>
        <translation>Software-Version:</translation>
    </message>
    <message>
        <source>Start with the session</source>
        <translation>Mit der Sitzung starten</translation>
    </message>
    <message>
        <source>TQ Safe Mode</source>
        <translation>TQ-Sicherheitsmodus</translation>
    </message>
    <message>
        <source>TQ Speed Mode</source>
        <translation>TQ-Geschwindigkeitsmodus</translation>
    </message>
    <message>
        <source>The %1 is plugged in, but this user may not open it. Install the udev rule: %2</source>
        <translation>%1 ist angeschlossen, aber dieser Benutzer darf das Gerät nicht öffnen. Installieren Sie die udev-Regel: %2</translation>
    </message>
    <message>
        <source>The %1 is plugged in, but this user may not open it. The udev rule %2 is installed in %3: unplug the %1 and plug it in again, or log in again.</source>
        <translation>%1 ist angeschlossen, aber dieser Benutzer darf das Gerät nicht öffnen. Die udev-Regel %2 ist in %3 installiert: Stecken Sie das Gerät aus und wieder ein, oder melden Sie sich neu an.</translation>
    </message>
    <message>
        <source>The 4K dongle is being updated. Please wait until the update is complete before opening the Configuration Tool.</source>
        <translation>Der 4K-Dongle wird aktualisiert. Bitte warten Sie, bis die Aktualisierung abgeschlossen ist, bevor Sie das Konfigurationsprogramm öffnen.</translation>
    </message>
    <message>
        <source>The configuration was not deleted: %1.</source>
        <translation>Die Konfiguration wurde nicht gelöscht: %1.</translation>
    </message>
    <message>
        <source>The configuration was not loaded: %1.</source>
        <translation>Die Konfiguration wurde nicht geladen: %1.</translation>
    </message>
    <message>
        <source>The configuration was not renamed: %1.</source>
        <translation>Die Konfiguration wurde nicht umbenannt: %1.</translation>
    </message>
    <message>
        <source>The configuration was not saved: %1.</source>
        <translation>Die Konfiguration wurde nicht gespeichert: %1.</translation>
    </message>
    <message>
        <source>The desktop has no tray: the window opens instead.</source>
        <translation>Der Desktop hat keinen Infobereich: Stattdessen öffnet sich das Fenster.</translation>
    </message>
    <message>
        <source>The mouse did not confirm the last change and could not be read back: its settings are unknown until it is plugged in again or answers.</source>
        <translation>Die Maus hat die letzte Änderung nicht bestätigt und konnte nicht zurückgelesen werden: Ihre Einstellungen sind unbekannt, bis sie neu eingesteckt wird oder antwortet.</translation>
    </message>
    <message>
        <source>The mouse has %1 % of its battery left and will soon stop: plug in its cable.</source>
        <translation>Die Maus hat noch %1 % Akku und schaltet sich bald ab: Schließen Sie ihr Kabel an.</translation>
    </message>
    <message>
        <source>The mouse has %1 % of its battery left: charge it soon.</source>
        <translation>Die Maus hat noch %1 % Akku: Laden Sie sie bald auf.</translation>
    </message>
    <message>
        <source>The mouse is being read or written: try again when it is done.</source>
        <translation>Die Maus wird gerade gelesen oder beschrieben: Versuchen Sie es danach erneut.</translation>
    </message>
    <message>
        <source>Wheel Down</source>
        <translation>Rad nach unten</translation>
    </message>
    <message>
        <source>Wheel Up</source>
        <translation>Rad nach oben</translation>
    </message>
    <message>
        <source>Wired</source>
        <translation>Kabel</translation>
    </message>
    <message>
        <source>Wireless</source>
        <translation>Funk</translation>
    </message>
    <message>
        <source>Writing…</source>
        <translation>Wird geschrieben…</translation>
    </message>
    <message>
        <source>X/Y Settings</source>
        <translation>X/Y getrennt</translation>
    </message>
    <message>
        <source>Your changes have not been applied to the mouse yet. Apply them before closing?</source>
        <translation>Ihre Änderungen wurden noch nicht auf die Maus übertragen. Vor dem Schließen übernehmen?</translation>
    </message>
    <message>
        <source>after inactive for</source>
        <translation>nach Inaktivität von</translation>
    </message>
    <message>
        <source>dongle</source>
        <translation>Der Dongle</translation>
    </message>
    <message>
        <source>minute(s), range: 1 - 120</source>
        <translation>Minute(n), Bereich: 1 - 120</translation>
    </message>
    <message>
        <source>mouse</source>
        <translation>Die Maus</translation>
    </message>
    <message>
        <source>A configuration is already called &quot;%1&quot;. Replace it?</source>
        <translation>Eine Konfiguration heißt bereits &quot;%1&quot;. Ersetzen?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Delete the configuration &quot;%1&quot;? This cannot be undone.</source>
        <translation>Die Konfiguration &quot;%1&quot; löschen? Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Write the changes to the mouse (Ctrl+S or Ctrl+Enter)</source>
        <translation>Schreibt die Änderungen in die Maus (Strg+S oder Strg+Eingabe)</translation>
    </message>
    <message>
        <source>Save what the mouse holds under a name, or load a saved configuration, to apply with APPLY</source>
        <translation>Speichert, was die Maus hält, unter einem Namen, oder lädt eine gespeicherte Konfiguration, die APPLY anwendet</translation>
    </message>
    <message>
        <source>Restore the mouse's factory settings; the settings it holds now are kept first, so it can be undone</source>
        <translation>Stellt die Werkseinstellungen der Maus wieder her; ihre jetzigen Einstellungen werden vorher aufbewahrt und lassen sich wiederherstellen</translation>
    </message>
    <message>
        <source>%1: kestrova-ctl is not kept off the mouse while this window runs.</source>
        <translation>%1: kestrova-ctl wird nicht von der Maus ferngehalten, solange dieses Fenster läuft.</translation>
    </message>
    <message>
        <source>the program&apos;s path &quot;%1&quot; holds a line break, which no autostart entry can name</source>
        <translation>der Pfad des Programms &quot;%1&quot; enthält einen Zeilenumbruch, den kein Autostart-Eintrag nennen kann</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>The autostart entry %1 was not written: %2.</source>
        <translation>Der Autostart-Eintrag %1 wurde nicht geschrieben: %2.</translation>
    </message>
    <message>
        <source>The autostart entry %1 was not removed: %2.</source>
        <translation>Der Autostart-Eintrag %1 wurde nicht entfernt: %2.</translation>
    </message>
    <message>
        <source>Lift-off distance: how high the mouse may be lifted before the sensor stops tracking. 1 mm or 2 mm.</source>
        <translation>Abhebehöhe: wie hoch die Maus angehoben werden kann, bevor der Sensor aufhört zu messen. 1 mm oder 2 mm.</translation>
    </message>
    <message>
        <source>How many CPI levels the mouse's CPI button steps through: 1 to 4.</source>
        <translation>Wie viele CPI-Stufen die CPI-Taste der Maus durchläuft: 1 bis 4.</translation>
    </message>
    <message>
        <source>Angle snapping: straightens slightly wavy strokes into straight lines.</source>
        <translation>Winkelkorrektur: macht leicht wellige Bewegungen zu geraden Linien.</translation>
    </message>
    <message>
        <source>Turns the mouse's LED off while the mouse is lifted.</source>
        <translation>Schaltet die LED der Maus aus, solange die Maus angehoben ist.</translation>
    </message>
    <message>
        <source>Sets the CPI of the horizontal (X) and vertical (Y) axis apart; when off, both axes take the same value.</source>
        <translation>Stellt die CPI der waagerechten (X) und der senkrechten (Y) Achse getrennt ein; ausgeschaltet gilt für beide Achsen derselbe Wert.</translation>
    </message>
    <message>
        <source>Ripple control: smooths the small unevenness of the sensor at high CPI, at the cost of a little delay.</source>
        <translation>Ripple-Kontrolle: glättet kleine Unebenheiten des Sensors bei hohen CPI, um den Preis einer kleinen Verzögerung.</translation>
    </message>
    <message>
        <source>CPI of level %1 on the horizontal axis (X): counts per inch the mouse moves. 50 to 26000, in steps of 50.</source>
        <translation>CPI der Stufe %1 auf der waagerechten Achse (X): Zählschritte je Zoll Mausbewegung. 50 bis 26000, in Schritten von 50.</translation>
    </message>
    <message>
        <source>CPI of level %1 on the vertical axis (Y): counts per inch the mouse moves. 50 to 26000, in steps of 50.</source>
        <translation>CPI der Stufe %1 auf der senkrechten Achse (Y): Zählschritte je Zoll Mausbewegung. 50 bis 26000, in Schritten von 50.</translation>
    </message>
    <message>
        <source>Motion sync: times the sensor's readings to the reports the mouse sends, for more even movement at a delay of up to one report.</source>
        <translation>Bewegungssynchronisation: stimmt die Messungen des Sensors auf die Berichte der Maus ab, für gleichmäßigere Bewegung bei bis zu einem Bericht Verzögerung.</translation>
    </message>
    <message>
        <source>Report rate: how many times a second the mouse reports to the computer, in hertz: 1000, 2000 or 4000. On the cable it is always 1000.</source>
        <translation>Abfragerate: wie oft in der Sekunde die Maus dem Computer berichtet, in Hertz: 1000, 2000 oder 4000. Am Kabel immer 1000.</translation>
    </message>
    <message>
        <source>Slamclick filter: ignores the clicks that setting the mouse down hard can cause.</source>
        <translation>Slamclick-Filter: übergeht Klicks, die ein hartes Aufsetzen der Maus auslösen kann.</translation>
    </message>
    <message>
        <source>Motion jitter filter: keeps the pointer still against tiny movements of the sensor.</source>
        <translation>Bewegungs-Jitter-Filter: hält den Zeiger bei winzigen Bewegungen des Sensors ruhig.</translation>
    </message>
    <message>
        <source>Multiclick filter of the left button: ignores a second click that follows too closely, as a worn switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.</source>
        <translation>Mehrfachklick-Filter der linken Taste: übergeht einen zweiten Klick, der zu schnell folgt, wie ihn ein abgenutzter Schalter auslöst. 0 (aus) bis 25, in den Stufen der Maus; mehr filtert stärker.</translation>
    </message>
    <message>
        <source>Multiclick filter of the right button: ignores a second click that follows too closely, as a worn switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.</source>
        <translation>Mehrfachklick-Filter der rechten Taste: übergeht einen zweiten Klick, der zu schnell folgt, wie ihn ein abgenutzter Schalter auslöst. 0 (aus) bis 25, in den Stufen der Maus; mehr filtert stärker.</translation>
    </message>
    <message>
        <source>Multiclick filter of the middle button: ignores a second click that follows too closely, as a worn switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.</source>
        <translation>Mehrfachklick-Filter der mittleren Taste: übergeht einen zweiten Klick, der zu schnell folgt, wie ihn ein abgenutzter Schalter auslöst. 0 (aus) bis 25, in den Stufen der Maus; mehr filtert stärker.</translation>
    </message>
    <message>
        <source>Multiclick filter of the forward button: ignores a second click that follows too closely, as a worn switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.</source>
        <translation>Mehrfachklick-Filter der Vorwärts-Taste: übergeht einen zweiten Klick, der zu schnell folgt, wie ihn ein abgenutzter Schalter auslöst. 0 (aus) bis 25, in den Stufen der Maus; mehr filtert stärker.</translation>
    </message>
    <message>
        <source>Multiclick filter of the back button: ignores a second click that follows too closely, as a worn switch makes. 0 (off) to 25, in the mouse's own steps; more filters more.</source>
        <translation>Mehrfachklick-Filter der Zurück-Taste: übergeht einen zweiten Klick, der zu schnell folgt, wie ihn ein abgenutzter Schalter auslöst. 0 (aus) bis 25, in den Stufen der Maus; mehr filtert stärker.</translation>
    </message>
    <message>
        <source>SPDT mode of the %1 button: the TQ modes read the switch's second contact, so no multiclick filter is needed (Speed: the quickest click, Safe: the surest); OFF uses the multiclick filter.</source>
        <translation>SPDT-Modus der %1 Taste: die TQ-Modi lesen den zweiten Kontakt des Schalters, daher braucht es keinen Mehrfachklick-Filter (Geschwindigkeitsmodus: der schnellste Klick, Sicherheitsmodus: der verlässlichste); OFF nutzt den Mehrfachklick-Filter.</translation>
    </message>
    <message>
        <source>left</source>
        <translation>linken</translation>
    </message>
    <message>
        <source>right</source>
        <translation>rechten</translation>
    </message>
    <message>
        <source>Left-handed mode: the right button gives the left click and the left button the right click.</source>
        <translation>Linkshändermodus: die rechte Taste gibt den Linksklick und die linke Taste den Rechtsklick.</translation>
    </message>
    <message>
        <source>What this button does: choose a click, a key with its modifiers, a media key, a CPI step or a fixed CPI.</source>
        <translation>Was diese Taste tut: ein Klick, eine Taste mit Umschalttasten, eine Medientaste, ein CPI-Schritt oder feste CPI.</translation>
    </message>
    <message>
        <source>Power saving: after the minutes given without use, the mouse lowers its power use until it is used again. 1 to 120 minutes.</source>
        <translation>Energiesparen: nach den angegebenen Minuten ohne Benutzung verbraucht die Maus weniger Strom, bis sie wieder benutzt wird. 1 bis 120 Minuten.</translation>
    </message>
    <message>
        <source>Minutes without use before the mouse saves power: 1 to 120.</source>
        <translation>Minuten ohne Benutzung, bevor die Maus Energie spart: 1 bis 120.</translation>
    </message>
    <message>
        <source>Deep sleep: after the minutes given without use, the mouse sleeps, saving the most power, until it is used again. 1 to 120 minutes.</source>
        <translation>Tiefschlaf: nach den angegebenen Minuten ohne Benutzung schläft die Maus und spart am meisten Strom, bis sie wieder benutzt wird. 1 bis 120 Minuten.</translation>
    </message>
    <message>
        <source>Minutes without use before the mouse goes to deep sleep: 1 to 120.</source>
        <translation>Minuten ohne Benutzung, bevor die Maus in den Tiefschlaf geht: 1 bis 120.</translation>
    </message>
    <message>
        <source>Pairs the mouse with the plugged-in 4K dongle: the tool asks you to put the mouse into pairing mode.</source>
        <translation>Koppelt die Maus mit dem eingesteckten 4K-Dongle: das Programm bittet Sie, die Maus in den Kopplungsmodus zu bringen.</translation>
    </message>
    <message>
        <source>Pairing needs the 4K dongle: plug it in. On its cable the mouse does not pair.</source>
        <translation>Zum Koppeln wird der 4K-Dongle gebraucht: stecken Sie ihn ein. Am Kabel koppelt die Maus nicht.</translation>
    </message>
    <message>
        <source>The service that owns the mouse has ended: starting it again…</source>
        <translation>Der Dienst, der die Maus verwaltet, wurde beendet: Er wird neu gestartet…</translation>
    </message>
    <message>
        <source>The service that owns the mouse did not take the window&apos;s request: %1</source>
        <translation>Der Dienst, der die Maus verwaltet, hat die Anfrage des Fensters nicht angenommen: %1</translation>
    </message>
    <message>
        <source>Waiting for the mouse…</source>
        <translation>Warte auf die Maus…</translation>
    </message>
    <message>
        <source>Paired: battery %1%</source>
        <translation>Gekoppelt: Akku %1%</translation>
    </message>
    <message>
        <source>Paired: charging</source>
        <translation>Gekoppelt: lädt</translation>
    </message>
    <message>
        <source>No mouse paired within %1 seconds. Press Pair Dongle to try again.</source>
        <translation>Innerhalb von %1 Sekunden wurde keine Maus gekoppelt. Drücken Sie „Dongle koppeln“, um es erneut zu versuchen.</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>"%1" is loaded: APPLY writes it to the mouse.</source>
        <translation>„%1“ ist geladen: ÜBERNEHMEN schreibt es in die Maus.</translation>
    </message>
    <message>
        <source>The settings before are kept as "%1": Undo writes them back.</source>
        <translation>Die Einstellungen davor sind als „%1“ aufbewahrt: Rückgängig schreibt sie zurück.</translation>
    </message>
    <message>
        <source>The settings kept as "%1" are written back.</source>
        <translation>Die als „%1“ aufbewahrten Einstellungen sind zurückgeschrieben.</translation>
    </message>
    <message>
        <source>The changes are written to the mouse.</source>
        <translation>Die Änderungen sind in die Maus geschrieben.</translation>
    </message>
    <message>
        <source>Kept before changes</source>
        <translation>Vor Änderungen aufbewahrt</translation>
    </message>
    <message>
        <source>Configuration &quot;%1&quot; for %2</source>
        <translation>Konfiguration „%1“ für %2</translation>
    </message>
    <message>
        <source>Configuration &quot;%1&quot;: no rule names this application</source>
        <translation>Konfiguration „%1“: keine Regel nennt diese Anwendung</translation>
    </message>
    <message>
        <source>Switching to &quot;%1&quot; waits until your changes are applied</source>
        <translation>Der Wechsel zu „%1“ wartet, bis Ihre Änderungen übernommen sind</translation>
    </message>
    <message>
        <source>Switching by application is paused</source>
        <translation>Der Wechsel nach Anwendung ist angehalten</translation>
    </message>
    <message>
        <source>The rules of switching by application cannot be read: %1</source>
        <translation>Die Regeln für den Wechsel nach Anwendung können nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Switch Automatically</source>
        <translation>Automatisch wechseln</translation>
    </message>
    <message>
        <source>Switch Automatically…</source>
        <translation>Automatisch wechseln…</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Anwendung</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>%1 (not saved: switches to nothing)</source>
        <translation>%1 (nicht gespeichert: es wird nicht gewechselt)</translation>
    </message>
    <message>
        <source>The configuration “%1” was not loaded: %2.</source>
        <translation>Die Konfiguration „%1“ wurde nicht geladen: %2.</translation>
    </message>
    <message>
        <source>Rules, the first that matches counts</source>
        <translation>Regeln, die erste passende gilt</translation>
    </message>
    <message>
        <source>The application's id: its Wayland app id or X11 window class, or its program's name. * stands for any characters, ? for one; case does not count.</source>
        <translation>Die Kennung der Anwendung: ihre Wayland-App-ID oder X11-Fensterklasse, oder der Name ihres Programms. * steht für beliebige Zeichen, ? für eines; Groß- und Kleinschreibung zählen nicht.</translation>
    </message>
    <message>
        <source>&amp;Application:</source>
        <translation>&amp;Anwendung:</translation>
    </message>
    <message>
        <source>&amp;Configuration:</source>
        <translation>&amp;Konfiguration:</translation>
    </message>
    <message>
        <source>Add Rule</source>
        <translation>Regel hinzufügen</translation>
    </message>
    <message>
        <source>Remove Rule</source>
        <translation>Regel entfernen</translation>
    </message>
    <message>
        <source>(keep what the mouse holds)</source>
        <translation>(behalten, was die Maus hat)</translation>
    </message>
    <message>
        <source>&amp;Otherwise:</source>
        <translation>&amp;Sonst:</translation>
    </message>
    <message>
        <source>&amp;Pause switching</source>
        <translation>Wechsel &amp;anhalten</translation>
    </message>
    <message>
        <source>The rule was not added: %1.</source>
        <translation>Die Regel wurde nicht hinzugefügt: %1.</translation>
    </message>
    <message>
        <source>The rules were not saved: %1.</source>
        <translation>Die Regeln wurden nicht gespeichert: %1.</translation>
    </message>
    <message>
        <source>The rules of switching by application were not saved: %1</source>
        <translation>Die Regeln für den Wechsel nach Anwendung wurden nicht gespeichert: %1</translation>
    </message>
    <message>
        <source>Pause Switching by Application</source>
        <translation>Wechsel nach Anwendung anhalten</translation>
    </message>
    <message>
        <source>The window follows the active window of this X11 desktop itself.</source>
        <translation>Das Fenster folgt dem aktiven Fenster dieses X11-Desktops selbst.</translation>
    </message>
    <message>
        <source>On Plasma the KWin script “kestrova-config: switch by application” tells the window which application is in use: enable it in System Settings, Window Management, KWin Scripts.</source>
        <translation>Unter Plasma sagt das KWin-Skript „kestrova-config: switch by application“ dem Fenster, welche Anwendung benutzt wird: aktivieren Sie es in den Systemeinstellungen unter Fensterverwaltung, KWin-Skripte.</translation>
    </message>
    <message>
        <source>On GNOME the extension “kestrova-config: switch by application” tells the window which application is in use: enable it in Extensions.</source>
        <translation>Unter GNOME sagt die Erweiterung „kestrova-config: switch by application“ dem Fenster, welche Anwendung benutzt wird: aktivieren Sie sie in Erweiterungen.</translation>
    </message>
    <message>
        <source>Switching by application is not available on this desktop: it tells other programs neither which application is in use nor how to ask it. It works on X11 desktops, on KDE Plasma, on GNOME and on wlroots compositors (sway, Hyprland, labwc, Wayfire); a desktop's own script can tell the window over the bus (FocusChanged).</source>
        <translation>Der Wechsel nach Anwendung ist auf diesem Desktop nicht verfügbar: er sagt anderen Programmen weder, welche Anwendung benutzt wird, noch wie man ihn fragt. Er funktioniert auf X11-Desktops, unter KDE Plasma, unter GNOME und mit wlroots-Compositoren (sway, Hyprland, labwc, Wayfire); ein eigenes Skript des Desktops kann es dem Fenster über den Bus sagen (FocusChanged).</translation>
    </message>
    <message>
        <source>The window follows the active window of this desktop itself, from the compositor's list of windows.</source>
        <translation>Das Fenster folgt dem aktiven Fenster dieses Desktops selbst, aus der Fensterliste des Compositors.</translation>
    </message>
    <message>
        <source>CPI Levels</source>
        <translation>CPI-Stufen</translation>
    </message>
    <message>
        <source>Left Button SPDT</source>
        <translation>SPDT linke Taste</translation>
    </message>
    <message>
        <source>Right Button SPDT</source>
        <translation>SPDT rechte Taste</translation>
    </message>
    <message>
        <source>Power Saving after inactive for</source>
        <translation>Energiesparen nach Inaktivität von</translation>
    </message>
    <message>
        <source>Deep Sleep after inactive for</source>
        <translation>Tiefschlaf nach Inaktivität von</translation>
    </message>
    <message>
        <source>To pair the mouse with the 4K dongle, choose Pair Dongle, then hold the left, right and middle buttons of the mouse together for three seconds.</source>
        <translation>Um die Maus mit dem 4K-Dongle zu koppeln, wählen Sie „Dongle koppeln“ und halten dann die linke, rechte und mittlere Maustaste drei Sekunden lang gemeinsam gedrückt.</translation>
    </message>
    <message>
        <source>Now hold the left, right and middle buttons of the mouse together for three seconds. Waiting for the mouse: %1 s left.</source>
        <translation>Halten Sie jetzt die linke, rechte und mittlere Maustaste drei Sekunden lang gemeinsam gedrückt. Warten auf die Maus: noch %1 s.</translation>
    </message>
    <message>
        <source>Stops waiting for the mouse to pair</source>
        <translation>Beendet das Warten auf die Kopplung der Maus</translation>
    </message>
    <message>
        <source>Stopped waiting for the mouse to pair.</source>
        <translation>Das Warten auf die Kopplung der Maus wurde beendet.</translation>
    </message>
</context>
</TS>
